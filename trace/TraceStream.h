#pragma once
// Diagnostic messages to the trace server. TraceStream writes into the trace
// library's shared buffer from its start; a text longer than the buffer is cut
// and still sent zero-terminated. Send a message with TRACE_MESSAGE(text).

#include <ostream>
#include <streambuf>

class TraceStream : public std::ostream {
 public:
  TraceStream(char* buffer, int size);
  // Zero-terminates what was written (cut at the buffer's end) and rewinds.
  void Rewind();

  int connections = 0;

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(char* begin, int size);
    void Rewind();
    void Terminate();
  };
  Buffer buffer_;
};

void TraceConnect(const char* name);
void TraceDisconnect();
// Flushes the stream, rewinds it and sends the buffer tagged with file and line.
void TraceSend(const char* file, int line);
// The whole exchange: enter, write text and a zero, send, leave. Nothing is
// sent while no connection exists.
void TraceMessage(const char* text, const char* file, int line);

#define TRACE_MESSAGE(text) TraceMessage((text), __FILE__, __LINE__)
