#pragma once
// How long the tracker took for each frame it processed, since the process
// started. The tracking thread appends; the capture thread writes the list to
// "timemeasure.txt" when an image sequence ends, one value in milliseconds a
// line, in the default formatting of a text stream:
//
//   12.3457
//   8.01
//   9

#include <vector>

void AppendFrameDuration(double milliseconds);
// A copy of every duration so far, taken under the list's lock.
std::vector<double> FrameDurations();
// Rewrites "timemeasure.txt" in the current directory with the durations as
// they are when the writing begins. 0, or -1 (with a message on the standard
// error stream) when the file cannot be written.
int WriteTimingFile();
