#pragma once
// Our own trace-server client library. The server is the system log by
// default (syslog under the connected name: `journalctl -t Orbivex`); the
// environment variable ORBIVEX_TRACE=stderr sends messages to standard error
// and ORBIVEX_TRACE=file:/path/to/log appends them to a file, one line each:
//
//   Orbivex ThrCapture.cpp:57 Capture process started.
//
// The buffer is shared by every caller: use it between Trace4AllEnter and
// Trace4AllLeave only.

extern "C" {
void Trace4AllEnter();
void Trace4AllLeave();
int Trace4AllConnect(const char* name);
int Trace4AllDisconnect();
int Trace4AllGetBufferSize();
char* Trace4AllGetBuffer();
// Sends the zero-terminated text at the start of the buffer.
int Trace4AllSendMessageToServer(int kind, const char* file, int line);
}
