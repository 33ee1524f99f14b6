/*
 * Replaces the trace library in tests: the functions append their name and arguments to one shared
 * call list and return fixed values, so a test can compare the exact order of calls.
 */
#include "RecordingTrace4All.h"

#include "platform/Trace4All.h"

namespace recording {
std::vector<std::string> calls;
std::vector<std::string> sent;
char buffer[64];
}  // namespace recording

using recording::calls;

extern "C" {
void Trace4AllEnter() { calls.push_back("Enter"); }
void Trace4AllLeave() { calls.push_back("Leave"); }
int Trace4AllConnect(const char* name) {
  calls.push_back(std::string("Connect ") + name);
  return 0;
}
int Trace4AllDisconnect() {
  calls.push_back("Disconnect");
  return 0;
}
int Trace4AllGetBufferSize() {
  calls.push_back("GetBufferSize");
  return sizeof recording::buffer;
}
char* Trace4AllGetBuffer() {
  calls.push_back("GetBuffer");
  return recording::buffer;
}
int Trace4AllSendMessageToServer(int kind, const char* file, int line) {
  calls.push_back("Send " + std::to_string(kind) + " " + file + " " + std::to_string(line));
  // The string copies the buffer up to its terminator, so the entry survives when the next message
  // overwrites the buffer.
  recording::sent.emplace_back(recording::buffer);
  return 0;
}
}
