#pragma once
// The tracking step's own record: the tracking thread alone uses it. The step
// keeps the time-outs, the focal length and the roll; the exact mode keeps its
// adaptive error threshold here.

#include <cstdint>

#include "head/RotationHistory.h"

constexpr int kErrorHistorySize = 10;

struct TrackingStepState {
  double focalLength = 0;  // f in use, mm
  uint32_t lostTick = 0;   // when the target was lost or the window changed
  double errorThreshold = 0;
  double errorHistory[kErrorHistorySize] = {};  // accepted search errors, never cleared
  int errorIndex = 0;
  int errorCount = 0;
  double rollAtLastFrame = 0;  // degrees
  double rollChange = 0;
  Matrix3 accumulatedRotation = IdentityMatrix();  // since tracking last entered state 1
};

extern TrackingStepState trackingStep;
