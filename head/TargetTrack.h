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
};

extern TargetTrack targetTrack;

// A re-target point (SetTargetPoint) comes at twice the tracker's resolution,
// aimed 4 rows below the window's centre. The target point the tracker takes
// from it lies this far above and to the left of the halved point: in the
// exact mode (tracker_mode 0) the window's top-left corner, as its step has
// always taken it; in every other mode the box's centre itself. The tracking
// step takes the target point from a point, the calibration walk a point
// from the published target point.
struct RetargetOffset {
  int row = 0;
  int col = 0;
};
RetargetOffset RetargetOffsetOfWindow(unsigned windowWidth, unsigned windowHeight, int trackerMode);
