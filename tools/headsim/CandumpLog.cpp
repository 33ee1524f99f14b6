/*
 * Turns CAN frames into candump text lines stamped with the wall clock and appends them to a
 * checked file. Open() comes first, since without an open file Write() returns at once; the lock
 * keeps writing and closing apart.
 */
#include "tools/headsim/CandumpLog.h"

#include <chrono>
#include <cinttypes>

std::string FormatCandumpLine(int64_t microseconds, const std::string& interface, const CanFrame& frame) {
  char text[96];
  // For example, 1436509053000005 splits into 1436509053 and 5, and the zero padding prints the
  // latter as 000005.
  const int64_t whole = microseconds / 1000000, micro = microseconds % 1000000;
  int n =
      std::snprintf(text, sizeof text,
                    frame.extended ? "(%" PRId64 ".%06" PRId64 ") %s %08X#" : "(%" PRId64 ".%06" PRId64 ") %s %03X#",
                    whole, micro, interface.c_str(), frame.id);
  std::string line(text, n > 0 ? static_cast<size_t>(n) : 0);
  // A remote frame carries no data, so R takes the place of the bytes.
  if (frame.remote) return line + "R";
  for (int i = 0; i < frame.length && i < 8; ++i) {
    char byte[3];
    std::snprintf(byte, sizeof byte, "%02X", frame.data[i]);
    line += byte;
  }
  return line;
}

bool CandumpLog::Open(const std::string& path, const std::string& interface) {
  interface_ = interface;
  if (path.empty()) return true;
  return file_.Open(path);
}

void CandumpLog::Write(const CanFrame& frame) {
  if (!file_.IsOpen()) return;
  const auto now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::lock_guard lock(lock_);
  file_.Write(FormatCandumpLine(now, interface_, frame) + "\n");
}

bool CandumpLog::Close() {
  std::lock_guard lock(lock_);
  return file_.Close();
}
