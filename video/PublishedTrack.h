#pragma once
// What the tracker made of one frame: the state, the target position and the
// window around it. The status thread sends it to the bus, the display and
// the tools draw it (the tracker's live values come in the same form).

#include <cstdint>

enum TrackState : int { kIdle = 0, kAcquiring = 1, kTracking = 2, kLost = 3, kStopped = 5 };

struct PublishedTrack {
  int state = kIdle;
  int row = 0;
  int col = 0;
  unsigned windowHeight = 0;
  unsigned windowWidth = 0;
  bool fresh = false;
  int frameWidth = 0;
  int frameHeight = 0;
  uint32_t frames = 0;    // results published since start; tells a reader a new frame from one it saw
  double confidence = 0;  // 0..1: how sure the tracker is that the window holds the target
  int mode = 0;           // the tracker_mode that produced this result
  uint8_t restartCode = 0;
  uint8_t restartValue = 0;
  bool restartPending = false;
};

// Below this published confidence the window probably no longer holds the
// target: the window says so and draws the outline dashed.
constexpr double kLowConfidence = 0.5;
