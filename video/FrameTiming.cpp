#include "video/FrameTiming.h"

#include <atomic>
#include <fstream>
#include <mutex>

namespace {
std::mutex durationsLock;
std::vector<double> frameDurations;  // never cleared while the process runs
std::atomic<double> lastDuration{0};
}  // namespace

void AppendFrameDuration(double milliseconds) {
  std::lock_guard lock(durationsLock);
  frameDurations.push_back(milliseconds);
  lastDuration = milliseconds;
}

double LastFrameDuration() { return lastDuration; }

std::vector<double> FrameDurations() {
  std::lock_guard lock(durationsLock);
  return frameDurations;
}

int WriteTimingFile() {
  const std::vector<double> durations = FrameDurations();
  std::ofstream out("timemeasure.txt", std::ios::trunc);
  if (!out) return -1;
  for (double d : durations) out << d << "\n";
  return out ? 0 : -1;
}
