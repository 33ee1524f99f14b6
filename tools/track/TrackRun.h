#pragma once
// Runs the application's tracker over recorded footage as fast as it can:
// every frame goes through the capture mailbox (OfferFrame) to the real
// tracking thread, and the next is offered only once it has been processed.
// The tracker's clock is the footage's own: every hand-off advances the tick
// count by the frame interval, so prediction, loss time-outs and frame stamps
// see the time the footage was recorded in, not the speed of this machine.

#include <cstdint>
#include <mutex>
#include <opencv2/core/mat.hpp>

#include "Tracker/TrackerMode.h"
#include "Tracker/TrackingStep.h"
#include "video/FrameOverlay.h"

// What the tracker made of one frame.
struct FrameRecord {
  int frame = 0;  // 1 for the first frame
  int state = 0;  // published state
  int row = 0;    // published target position: the target's centre
  int col = 0;
  unsigned windowWidth = 0;  // published window
  unsigned windowHeight = 0;
  cv::Rect box;        // the published window in frame pixels: top-left corner and size
  double azimuth = 0;  // degrees, as sent to the head
  double elevation = 0;
  bool searched = false;  // a search ran: the next three are valid
  double searchError = 0;
  double threshold = 0;  // what the error was judged against
  int predictedRow = 0;  // where the search started
  int predictedCol = 0;
  double confidence = 0;  // published, 0..1
  double stepMs = 0;      // the tracking thread's duration of the frame
  OverlayInputs overlay;  // the live values the window draws the frame with
};

// One run, from the tracking thread's start to its end; one at a time.
class TrackRun {
 public:
  // Starts the tracking thread on the footage's clock. Set the start position
  // (tracking_row, tracking_col) first; the first frame refines it to a corner
  // nearby and tracking begins on the second.
  explicit TrackRun(uint32_t frameIntervalMs);
  // Stops the tracking thread and gives the tick count back to the system clock.
  ~TrackRun();
  TrackRun(const TrackRun&) = delete;
  TrackRun& operator=(const TrackRun&) = delete;

  // Hands the frame over, waits until it has been processed and reports it.
  FrameRecord TrackOneFrame(const cv::Mat& frame);

 private:
  const uint32_t intervalMs_;
  int framesDone_ = 0;
  bool trackBegun_ = false;  // the tracker has left idle since the run began
  TargetBox startBox_;       // where the run asked the tracker to start
  std::mutex resultLock_;    // the tracking thread stores, the run reads
  StepResult lastResult_;    // the last frame the tracking thread stepped
};
