#pragma once
// The per-frame tracking step: takes the operator's requests, moves and
// reshapes the window, predicts and searches for the target, keeps the state
// machine with its adaptive error threshold, reports the target's angular
// offset to the head and publishes TargetTrack.
//
// States (TargetTrack): 0 idle, 1 acquiring, 2 tracking, 3 lost, 5 stopped.
//   any -> 1 start or re-target request; any -> 0 stop request
//   1 -> 2 template taken;  1 -> 5 frame empty or template rejected
//   2 -> 3 search error above the threshold or negative (threshold doubled)
//   2, 3 -> 3 window resized;  1, 2 -> 3 focal length changed
//   3 -> 2 search accepted;  3 -> 5 (or 0) lost for more than lost_timeout ms
// The target position (tracking_row, tracking_col) is the top-left corner of
// the tracking window, as the angles and the resting position show.

#include <cstdint>
#include <opencv2/core/mat.hpp>

#include "geometry/ImageGeometry.h"

constexpr int kErrorHistorySize = 10;

// The step's own state; the tracking thread alone uses it.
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

// The point search the step runs (the multi-start Lucas-Kanade search unless
// replaced): moves (row, col) to the match and returns its error, negative on
// failure. nullptr restores the default.
using SearchFunction = double (*)(const cv::Mat& first, const cv::Mat& second, int& row, int& col, bool update);
void SetSearchFunction(SearchFunction search);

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

// The whole power of two (0 included) by which grow and shrink bring a
// width x height window nearest to wantWidth x wantHeight (by area, on a
// logarithmic scale; the smaller change on a tie) without leaving the
// window's limits of ParameterSet.
double NearestWindowFactor(unsigned width, unsigned height, unsigned wantWidth, unsigned wantHeight);

// One frame of a W x H stream; currentFrame must hold the frame.
void TrackFrame(int W, int H);
// The position part of the step: predicts, takes the template or searches,
// and moves the state machine. Returns the position found in this frame.
ImagePoint LocateTarget(int W, int H);
