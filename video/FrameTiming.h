#pragma once
// Durations of the tracker's processed frames (ms), written to
// "timemeasure.txt" in the working directory, one number per line in the
// stream's default format:
//
//   4.21837
//   3.9
//
// Appended by the tracking thread, written by the capture thread at the end of
// a sequence; the file holds the list as it was when the writing began. Only
// the last kHeldFrameDurations are held (about 45 minutes at 25 frames a
// second), so that a service running for months neither grows in memory nor
// writes an ever longer file.

#include <cstddef>
#include <string>
#include <vector>

inline constexpr size_t kHeldFrameDurations = size_t{1} << 16;

void AppendFrameDuration(double milliseconds);
// The held durations, oldest first.
std::vector<double> FrameDurations();
// The last duration appended (0 before the first), without copying the list.
double LastFrameDuration();
// 0 when written, -1 when the file cannot be created or written whole (the
// reason then in `why`).
int WriteTimingFile(std::string* why = nullptr);
