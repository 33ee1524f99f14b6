#pragma once
// The status line under the video: what the tracker does (with its confidence
// while it follows a target), what is wrong with the video, how fast frames
// arrive and are tracked, where the head points, the state of the bus and of
// a calibration walk. A sample reads the process-wide records; the text
// compares two samples, so the rates are over the time between them.
//
// Example, one part after another, joined with " | ":
//   Tracking, confidence 0.82 | capture 9.9 fps, tracking 9.9 fps, step 4.2 ms | head az 12.34 el -1.20 |
//   bus slcan:/dev/pts/3 connected, in 120, out 240, errors 0 | calibration grid, point 3 of 25
// Frames the tracker was too busy to take since the sample before show in the
// capture part: "capture 30.0 fps, tracking 27.0 fps, 3 dropped, step 38.1 ms".
//
// What is wrong (no video, end of footage, a bus not connected) comes right
// after the state. Where the line is narrower than the text, the parts go on a
// second line and what still does not fit is cut short with "...".

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calibration/CalibrationWalk.h"
#include "video/CaptureStatus.h"

struct StatusSample {
  uint64_t timeMs = 0;    // steady clock
  int state = 0;          // live tracking state
  double confidence = 0;  // the published result's, 0..1
  CaptureStatus capture;
  uint32_t capturedFrames = 0;
  uint32_t droppedFrames = 0;  // of those, the ones the tracker was too busy to take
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

// One piece of the status line; `alert` marks what the operator must see.
struct StatusPart {
  std::string text;
  bool alert = false;
  bool operator==(const StatusPart&) const = default;
};

// "Idle", "Acquiring", "Tracking", "Lost", "Stopped", else "State <n>".
std::string StateInWords(int state);
// Rates are 0 when no time has passed between the samples.
std::vector<StatusPart> StatusParts(const StatusSample& before, const StatusSample& now);
std::string StatusText(const StatusSample& before, const StatusSample& now);

// While a target is followed (acquiring, tracking, lost) with a confidence
// below kLowConfidence: the window says so and draws its outline dashed.
bool LowConfidence(int state, double confidence);

// What the video area shows when there is no video, else nothing: the
// design's message, then the source and why it does not open.
std::string VideoNotice(const CaptureStatus& capture);

// Degrees in -180..180, as a head at -5 deg elevation means its 355.
double SignedDegrees(double degrees);

// The parts laid out on at most `maxLines` lines of `width` (in the unit of
// `measure`), in order; a part that fits nowhere whole is cut short with
// "..." on the last line and the rest are left out.
using StatusLines = std::vector<std::vector<StatusPart>>;
StatusLines LayOutStatus(const std::vector<StatusPart>& parts, int width, int maxLines,
                         const std::function<int(const std::string&)>& measure);
