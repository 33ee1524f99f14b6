/*
 * Collects frame times under one mutex and writes them from a copy, so an append waits for the
 * copying at most, not for the disk.
 */
#include "Tracker/FrameTiming.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>

namespace {
std::mutex durationsLock;
std::vector<double> frameDurations;  // never cleared while the process runs
constexpr const char* kTimingFile = "timemeasure.txt";
}  // namespace

void AppendFrameDuration(double milliseconds) {
  std::lock_guard lock(durationsLock);
  frameDurations.push_back(milliseconds);
}

std::vector<double> FrameDurations() {
  std::lock_guard lock(durationsLock);
  return frameDurations;
}

int WriteTimingFile() {
  const std::vector<double> durations = FrameDurations();
  std::ofstream file(kTimingFile, std::ios::out | std::ios::trunc);
  if (!file) {
    std::cerr << "Cannot write " << kTimingFile << ": " << std::strerror(errno) << '\n';
    return -1;
  }
  for (double d : durations) file << d << "\n";
  // Closing flushes the buffered text, so the check after it also catches errors that show up only
  // then, such as a full disk.
  file.close();
  if (!file) {
    std::cerr << "Cannot write " << kTimingFile << '\n';
    return -1;
  }
  return 0;
}
