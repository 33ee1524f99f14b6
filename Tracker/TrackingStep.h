#pragma once
// The per-frame tracking step: takes the operator's requests, keeps the state
// machine and its time-outs, has the tracking mode (Tracker/TrackerMode.h)
// take, find and reshape the target, reports the target's angular offset to
// the head and publishes TargetTrack.
//
// States (TargetTrack): 0 idle, 1 acquiring, 2 tracking, 3 lost, 5 stopped.
//   any -> 1 start or re-target request; any -> 0 stop request
//   1 -> 2 target taken;  1 -> 5 frame empty or target rejected
//   2 -> 3 target missed (the exact mode: search error above the threshold
//          or negative, threshold doubled)
//   2, 3 -> 3 window resized (the robust mode: -> 1, taken again at the new size)
//   1, 2 -> 3 focal length changed
//   3 -> 2 target found;  3 -> 5 (or 0) lost for more than lost_timeout ms

#include <opencv2/core/mat.hpp>

#include "Tracker/ExactMode.h"
#include "Tracker/StepState.h"
#include "Tracker/TrackerMode.h"

struct TargetAngles {
  double azimuth = 0;    // degrees, positive when the window lies left of centre
  double elevation = 0;  // degrees, positive when the window lies below centre
};

// The window's offset from the frame centre as angles, for focal length f (mm)
// and a 32 mm x 24 mm sensor imaged onto a W x H frame.
TargetAngles AnglesOfTarget(int W, int H, double f, unsigned windowWidth, unsigned windowHeight, int row, int col);

// What the last TrackFrame measured, for tools that log every frame. Written by
// the tracking thread; read it there or once the frame has been processed.
struct StepReport {
  bool searched = false;   // a search ran in this frame (states 2 and 3)
  double searchError = 0;  // its error, negative when it failed
  double threshold = 0;    // the threshold the error was judged against
  double confidence = 0;   // 0..1, published with the result
  TargetAngles angles;     // as reported to the head
};
const StepReport& LastStepReport();

// The mode the step tracks with, for tracker_mode: made when first needed and
// again only if tracker_mode changes (the parameter file is read once, so a
// running tracker keeps one). The tracking thread alone uses it.
TrackerMode& CurrentTrackerMode();

// One frame of a W x H stream; currentFrame must hold the frame.
void TrackFrame(int W, int H);
