#pragma once
// The per-frame tracking step: takes the operator's requests, keeps the state
// machine and its time-outs, has its tracking mode (Tracker/TrackerMode.h)
// take, find and reshape the target, writes the live target (tracking_row,
// tracking_col, window_width, window_height and the markers) from what the
// mode hands back, reports the target's angular offset to the head and
// publishes TargetTrack, once a frame.
//
// States (TargetTrack): 0 idle, 1 acquiring, 2 tracking, 3 lost, 5 stopped.
//   any -> 1 start or re-target request; any -> 0 stop request
//   1 -> 2 target taken;  1 -> 5 frame empty or target rejected
//   2 -> 3 target missed (the exact mode: search error above the threshold
//          or negative, threshold doubled)
//   2, 3 -> 3 window resized (the robust mode: -> 1, taken again at the new size)
//   1, 2 -> 3 focal length changed
//   3 -> 2 target found;  3 -> 5 (or 0) lost for more than lost_timeout ms
//
//   TrackingStep step(CreateTrackerMode(parameters.tracker_mode));
//   if (step.Start(W, H) == 0) {            // once per frame size
//     LoadCurrentFrame(input);              // Tracker/TrackingThread.h
//     StepResult r = step.Track(HandedOverFrame(W, H));
//   }
//   step.Stop();

#include <cstdint>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>

#include "Tracker/TrackerMode.h"

// The exact mode's angles: the window's offset from the frame centre for
// target point (row, col), focal length f (mm) and a 32 mm x 24 mm sensor
// imaged onto a W x H frame.
TargetAngles AnglesOfTarget(int W, int H, double f, unsigned windowWidth, unsigned windowHeight, int row, int col);

// One frame's inputs. grey must be the tracker's working image
// (trackerImages.currentFrame), which the exact mode's template reads.
struct StepInput {
  int W = 0;
  int H = 0;
  const cv::Mat& grey;           // the grey frame in three channels
  const cv::Mat& colour;         // the frame as handed over, 8-bit BGR
  uint32_t previousHandOff = 0;  // hand-off ticks of the last frame and of this one
  uint32_t lastHandOff = 0;
};
// The frame in currentFrame with the mailbox's hand-off ticks and trackerInput (FrameBuffers).
StepInput HandedOverFrame(int W, int H);

// What one frame came to, as published and sent to the head.
struct StepResult {
  int state = 0;           // published state (TargetTrack)
  TargetBox box;           // published centre and window; Rect() is the box in frame pixels
  double confidence = 0;   // published, 0..1
  bool searched = false;   // a search ran in this frame (states 2 and 3)
  double searchError = 0;  // its error, negative when it failed
  double threshold = 0;    // the threshold the error was judged against
  TargetAngles angles;     // as reported to the head
  ImagePoint predicted;    // the predicted marker: where the search started
};

// The step's own record, for tests and benchmarks to read.
struct TrackingStepState {
  double focalLength = 0;      // f in use, mm
  uint32_t lostTick = 0;       // when the target was lost or the window changed
  double rollAtLastFrame = 0;  // degrees
  double rollChange = 0;
  Matrix3 accumulatedRotation = IdentityMatrix();  // since tracking last entered state 1
};

class TrackingStep {
 public:
  explicit TrackingStep(std::unique_ptr<TrackerMode> mode);

  // A new frame size: 0 when the mode is ready for it; else it is too small
  // for the mode and `why` names it (the frame is then not tracked).
  int Start(int W, int H, std::string* why = nullptr);
  void Stop();
  // The first target pick, on the frame handed over: moves the live start
  // point where the mode picks it.
  void Pick(const cv::Mat& frame);
  // One frame.
  StepResult Track(const StepInput& in);

  TrackerMode& Mode() { return *mode_; }
  const TrackingStepState& State() const { return s_; }
  // Lost from now on (a benchmark holds the loss time-out off with it).
  void RestartLossTimer(uint32_t tick) { s_.lostTick = tick; }

 private:
  struct Requests;
  Requests TakeRequests();
  void EnterLost();
  void FollowWindowChange(const Reshaped& r);
  Sighting Locate(const StepInput& in);
  double TakeFocalChange();

  std::unique_ptr<TrackerMode> mode_;
  TrackingStepState s_;
};
