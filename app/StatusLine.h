#pragma once
// The status line under the video: what the tracker does, how fast frames
// arrive and are tracked, where the head points, the state of the bus and of
// a calibration walk. A sample reads the process-wide records; the text
// compares two samples, so the rates are over the time between them.
//
// Example:
//   Tracking | capture 9.9 fps, tracking 9.9 fps, step 4.2 ms | head az 12.34 el -1.20 |
//   bus slcan:/dev/pts/3 connected, in 120, out 240, errors 0 | calibration grid, point 3 of 25

#include <cstdint>
#include <string>

#include "calibration/CalibrationWalk.h"

struct StatusSample {
  uint64_t timeMs = 0;  // steady clock
  int state = 0;        // live tracking state
  uint32_t capturedFrames = 0;
  uint32_t trackedFrames = 0;  // results the tracker has published
  double stepMs = 0;           // the last tracking step's duration
  double azimuth = 0;          // the head's last reported angles, degrees
  double elevation = 0;
  std::string busName;
  bool busConnected = false;
  uint32_t busFramesIn = 0;
  uint32_t busFramesOut = 0;
  uint32_t busErrors = 0;
  WalkProgress walk;
};

StatusSample SampleStatus();

// "Idle", "Acquiring", "Tracking", "Lost", "Stopped", else "State <n>".
std::string StateInWords(int state);
// Rates are 0 when no time has passed between the samples.
std::string StatusText(const StatusSample& before, const StatusSample& now);
