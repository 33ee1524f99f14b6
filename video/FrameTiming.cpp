/*
 * Keeps a bounded list of durations behind one mutex; writing works on a copy of the list, so slow
 * disk output does not hold up AppendFrameDuration.
 */
#include "video/FrameTiming.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>

namespace {
std::mutex durationsLock;
std::deque<double> frameDurations;  // the last kHeldFrameDurations
}  // namespace

void AppendFrameDuration(double milliseconds) {
  std::lock_guard lock(durationsLock);
  if (frameDurations.size() == kHeldFrameDurations) frameDurations.pop_front();
  frameDurations.push_back(milliseconds);
}

double LastFrameDuration() {
  std::lock_guard lock(durationsLock);
  return frameDurations.empty() ? 0 : frameDurations.back();
}

std::vector<double> FrameDurations() {
  std::lock_guard lock(durationsLock);
  return {frameDurations.begin(), frameDurations.end()};
}

int WriteTimingFile(std::string* why) {
  const std::vector<double> durations = FrameDurations();
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen("timemeasure.txt", "w"), &std::fclose);
  bool good = out != nullptr;
  // The first failed line ends the loop. An empty list leaves an empty file and counts as written.
  for (size_t i = 0; good && i < durations.size(); ++i) good = std::fprintf(out.get(), "%g\n", durations[i]) > 0;
  // Closed here, so that what the disk refuses at the last flush is seen too.
  good = good && std::fclose(out.release()) == 0;
  // errno is read while `out` is still in scope: after a failed fprintf the file is still open,
  // and closing it on return could change errno.
  if (!good && why) *why = std::strerror(errno);
  return good ? 0 : -1;
}
