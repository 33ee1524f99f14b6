#pragma once
// The tracker's output. The published result is written once per frame by the
// tracking step under reportLock and read by the status thread; the live state
// is read without a lock by the frame display and the calibration walk (a
// reader may combine two frames' values). The live target position and window
// sizes are the tracking_row/tracking_col and window fields of ParameterSet.

#include <atomic>

#include "video/PublishedTrack.h"

struct Marker {
  std::atomic<int> row{0};
  std::atomic<int> col{0};
};

struct TargetTrack {
  PublishedTrack published;       // guarded by reportLock
  std::atomic<int> state{kIdle};  // live working state
  Marker centreMarker;
  Marker compensatedMarker;
  Marker predictedMarker;
  // What the display adds to the tracking position and the markers to reach
  // the centre of the window it draws (the tracking mode's convention).
  Marker drawnOffset;
};

extern TargetTrack targetTrack;

// A re-target point (SetTargetPoint) comes at twice the tracker's resolution,
// aimed 4 rows below the window's centre: the window's top-left corner lies
// this far above and to the left of the halved point. The tracking step takes
// the corner from a point, the calibration walk a point from a corner.
struct RetargetOffset {
  int row = 0;
  int col = 0;
};
RetargetOffset RetargetOffsetOfWindow(unsigned windowWidth, unsigned windowHeight);
