#include "tools/track/TrackRun.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "Tracker/TrackingThread.h"
#include "head/Commands.h"
#include "head/LiveOverlay.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"
#include "video/FrameTiming.h"

namespace {

// The footage's clock, process-wide for the tick source, a plain function.
std::atomic<uint32_t> footageTime{0};

uint32_t FootageTick() { return footageTime.load(); }

// Waits, without taking it, for the signal that the tracker is idle; OfferFrame takes it.
void WaitUntilTrackerIdle() {
  pollfd ready{frameBuffers.readyEvent->Fd(), POLLIN, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

TrackRun::TrackRun(uint32_t frameIntervalMs)
    : intervalMs_(frameIntervalMs),
      startBox_{parameters.tracking_row, parameters.tracking_col, parameters.window_width, parameters.window_height} {
  footageTime = 0;
  SetTickSource(&FootageTick);
  StartTrackingThread([this](const StepResult& result) {
    std::lock_guard lock(resultLock_);
    lastResult_ = result;
  });
}

FrameRecord TrackRun::TrackOneFrame(const cv::Mat& frame) {
  footageTime += intervalMs_;
  WaitUntilTrackerIdle();
  OfferFrame(frame.rows, frame.cols, 0, frame.data);
  WaitUntilTrackerIdle();

  StepResult step;
  {
    std::lock_guard lock(resultLock_);
    step = lastResult_;
  }
  FrameRecord r;
  r.frame = ++framesDone_;
  r.state = step.state;
  // Before the track begins the tracker rests at the centre; the log shows where it was asked to start.
  trackBegun_ = trackBegun_ || r.state != kIdle;
  const TargetBox box = trackBegun_ ? step.box : startBox_;
  r.row = box.row;
  r.col = box.col;
  r.windowWidth = box.width;
  r.windowHeight = box.height;
  r.box = box.Rect();
  r.confidence = step.confidence;
  r.azimuth = step.angles.azimuth;
  r.elevation = step.angles.elevation;
  r.searched = step.searched;
  r.searchError = step.searchError;
  r.threshold = step.threshold;
  r.predictedRow = step.predicted.row;
  r.predictedCol = step.predicted.col;
  r.stepMs = LastFrameDuration();
  r.overlay = LiveOverlayInputs();
  return r;
}

TrackRun::~TrackRun() {
  StopTrackingThread();
  SetTickSource(nullptr);
}
