/*
 * Sends text through a stream laid over the trace library's own buffer. The first TraceConnect
 * creates the stream, later ones only raise its count, and the last TraceDisconnect drops it.
 * TraceMessage writes the text, then TraceSend terminates and rewinds the stream before the
 * library sends the buffer.
 */
#include "trace/TraceStream.h"

#include <memory>

#include "platform/Trace4All.h"

namespace {
std::unique_ptr<TraceStream> traceStream;
}

TraceStream::Buffer::Buffer(char* begin, int size) {
  // The last byte is kept for the terminating zero of a cut text.
  setp(begin, begin + (size > 0 ? size - 1 : 0));
}

void TraceStream::Buffer::Terminate() {
  // Writing stops at the reserved byte at the latest: with size 8, seven characters fit and the
  // zero goes to index 7.
  if (epptr() >= pbase()) *pptr() = '\0';
}

void TraceStream::Buffer::Rewind() { setp(pbase(), epptr()); }

// The base is built before buffer_, so it starts without a buffer and gets it in the body.
TraceStream::TraceStream(char* buffer, int size) : std::ostream(nullptr), buffer_(buffer, size) { rdbuf(&buffer_); }

void TraceStream::Rewind() {
  flush();
  // Must precede the buffer's Rewind, which moves the write position back to the start.
  buffer_.Terminate();
  buffer_.Rewind();
  // A text that overran the buffer leaves the stream in an error state, which would block later
  // messages.
  clear();
}

void TraceConnect(const char* name) {
  Trace4AllEnter();
  Trace4AllConnect(name);
  if (!traceStream) {
    char* buffer = Trace4AllGetBuffer();
    traceStream = std::make_unique<TraceStream>(buffer, Trace4AllGetBufferSize());
  }
  ++traceStream->connections;
  Trace4AllLeave();
}

void TraceDisconnect() {
  if (!traceStream) return;
  Trace4AllEnter();
  if (--traceStream->connections == 0) traceStream.reset();
  Trace4AllDisconnect();
  Trace4AllLeave();
}

void TraceSend(const char* file, int line) {
  if (!traceStream) return;
  traceStream->Rewind();
  Trace4AllSendMessageToServer(0, file, line);
}

void TraceMessage(const char* text, const char* file, int line) {
  Trace4AllEnter();
  if (traceStream) {
    *traceStream << text << '\0';
    TraceSend(file, line);
  }
  Trace4AllLeave();
}
