#include "platform/Trace4All.h"

#include <syslog.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

constexpr int kBufferSize = 1024;

std::mutex libraryLock;
char buffer[kBufferSize];
std::string serverName;  // syslog keeps a pointer to the identity
int connections = 0;

enum class Sink { Syslog, Stderr, File };

bool fileFailureSaid = false;  // under libraryLock, as every send is

struct Target {
  Sink sink = Sink::Syslog;
  std::string path;
};

// An unset or unknown setting leaves syslog; "file:/tmp/a" gives the path "/tmp/a".
Target ChosenTarget() {
  Target t;
  const char* setting = std::getenv("ORBIVEX_TRACE");
  if (!setting) return t;
  if (std::strcmp(setting, "stderr") == 0) t.sink = Sink::Stderr;
  if (std::strncmp(setting, "file:", 5) == 0) t.sink = Sink::File, t.path = setting + 5;
  return t;
}

const char* BaseName(const char* file) {
  const char* slash = std::strrchr(file ? file : "", '/');
  return slash ? slash + 1 : (file ? file : "");
}

}  // namespace

// The library's entry points are weak definitions, so that a test's recording
// stand-in (tests/trace/RecordingTrace4All.cpp) replaces them whatever else
// pulls this object into its link: an optimised build's copy of a library
// template here (the string's destructor, which GoogleTest also uses) did, and
// its definitions then clashed with the stand-in's.
extern "C" {

[[gnu::weak]] void Trace4AllEnter() { libraryLock.lock(); }
[[gnu::weak]] void Trace4AllLeave() { libraryLock.unlock(); }

[[gnu::weak]] int Trace4AllConnect(const char* name) {
  if (connections++ == 0) {
    serverName = name ? name : "Orbivex";
    if (ChosenTarget().sink == Sink::Syslog) openlog(serverName.c_str(), LOG_PID, LOG_USER);
  }
  return 0;
}

[[gnu::weak]] int Trace4AllDisconnect() {
  if (connections == 0) return -1;
  if (--connections == 0 && ChosenTarget().sink == Sink::Syslog) closelog();
  return 0;
}

[[gnu::weak]] int Trace4AllGetBufferSize() { return kBufferSize; }
[[gnu::weak]] char* Trace4AllGetBuffer() { return buffer; }

[[gnu::weak]] int Trace4AllSendMessageToServer(int, const char* file, int line) {
  if (connections == 0) return -1;
  buffer[kBufferSize - 1] = '\0';
  Target target = ChosenTarget();
  switch (target.sink) {
    case Sink::Syslog:
      syslog(LOG_INFO, "%s:%d %s", BaseName(file), line, buffer);
      break;
    case Sink::Stderr:
      std::fprintf(stderr, "%s %s:%d %s\n", serverName.c_str(), BaseName(file), line, buffer);
      break;
    case Sink::File: {
      FILE* f = std::fopen(target.path.c_str(), "a");
      bool written = f && std::fprintf(f, "%s %s:%d %s\n", serverName.c_str(), BaseName(file), line, buffer) > 0;
      written = f && std::fclose(f) == 0 && written;
      // Said once per failing spell, so a missing folder does not swallow every trace unseen.
      if (!written && !fileFailureSaid) {
        std::fprintf(stderr, "%s: cannot write the trace file %s: %s; traces are lost until it can be written\n",
                     serverName.c_str(), target.path.c_str(), std::strerror(errno));
      }
      fileFailureSaid = !written;
      break;
    }
  }
  return 0;
}

}  // extern "C"
