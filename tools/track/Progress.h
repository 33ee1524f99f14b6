#pragma once
// Progress of a run on a terminal: one line on standard error, rewritten in
// place a few times a second and cleared at the end, so that nothing of it
// stays in a log. Nothing at all when standard error is not a terminal.
//
//   frame 120 of 500, 38.2 fps, 0:10 left
//   frame 120, 38.2 fps                      (the input does not say its length)

#include <chrono>
#include <cstdio>
#include <string>

// The line for `done` frames after `seconds`; total 0 when unknown.
std::string ProgressText(int done, int total, double seconds);

class ProgressLine {
 public:
  ProgressLine(FILE* out, int total);
  void Update(int done);
  // Clears the line before anything else is written there.
  void Finish();

 private:
  FILE* out_;
  const bool shown_;
  const int total_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastShown_;
  size_t width_ = 0;  // of the line on the terminal
};
