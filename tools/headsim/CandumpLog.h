#pragma once
// Every frame the simulator sends or receives, as a candump log line that the
// standard CAN tools read and replay:
//
//   (1436509053.850870) slcan0 6DF#1400F6FF0A0F0A
//   (1436509053.851020) slcan0 68E#
//
// seconds.microseconds of the wall clock, the interface name, the identifier
// in hex (3 digits, 8 for an extended one), "#", the data bytes in hex.

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/can/CanFrame.h"
#include "tools/headsim/CheckedFile.h"

std::string FormatCandumpLine(int64_t microseconds, const std::string& interface, const CanFrame& frame);

class CandumpLog {
 public:
  // An empty path logs nothing; false when the file cannot be created.
  bool Open(const std::string& path, const std::string& interface);
  void Write(const CanFrame& frame);
  // Closes the log; false when it could not be written whole (why: Problem()).
  bool Close();
  std::string Problem() const { return file_.Problem(); }

 private:
  std::mutex lock_;
  CheckedFile file_;
  std::string interface_;
};
