#pragma once
// Test doubles for the bus layer: a transmit hook and a driver that record
// what they are given, and a frame's text as "6DF [7] 14 00 F6 FF 0A 0F 0A".

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "head/CANHWDriver.h"
#include "head/CANMessage.h"
#include "head/Commands.h"
#include "head/HeadState.h"
#include "testkit/Records.h"

inline std::string FrameText(const CANMessage& m) {
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%03X [%d]", m.GetId(), m.GetLength());
  for (int i = 0; i < m.GetLength(); ++i) n += std::snprintf(buf + n, sizeof buf - n, " %02X", m.GetByte(i));
  return buf;
}

inline CANMessage Frame(uint16_t id, std::vector<uint8_t> bytes) {
  CANMessage m;
  m.SetId(id);
  for (size_t i = 0; i < bytes.size(); ++i) m.SetByte(static_cast<int>(i), bytes[i]);
  m.SetLength(static_cast<int>(bytes.size()));
  return m;
}

class FrameLog {
 public:
  void Add(const CANMessage& m) {
    std::lock_guard lock(mutex_);
    frames_.push_back(FrameText(m));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(frames_, {});
  }
  size_t Size() {
    std::lock_guard lock(mutex_);
    return frames_.size();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> frames_;
};

// What went through TransmitMessage.
inline FrameLog transmitted;
inline void RecordTransmit(const CANMessage& m) { transmitted.Add(m); }

// What the head-command output handed to the open driver.
class RecordingDriver : public CANHWDriver {
 public:
  explicit RecordingDriver(FrameLog& log, int result = 0) : log_(log), result_(result) {}
  int Send(const CANMessage& m) override {
    log_.Add(m);
    return result_;
  }

 private:
  FrameLog& log_;
  int result_;
};

inline void ResetBusState() {
  ResetCommands();
  ResetHeadState();
  transmitted.Take();
}
