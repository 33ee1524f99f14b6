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

std::atomic<uint32_t> footageTime{0};
uint32_t intervalMs = 100;
int framesDone = 0;
bool trackBegun = false;  // the tracker has left idle since the run began
TargetBox startBox;       // where the run asked the tracker to start
std::mutex resultLock;    // the tracking thread stores, the run reads
StepResult lastResult;    // the last frame the tracking thread stepped

uint32_t FootageTick() { return footageTime.load(); }

// Waits, without taking it, for the signal that the tracker is idle; OfferFrame takes it.
void WaitUntilTrackerIdle() {
  pollfd ready{frameBuffers.readyEvent->Fd(), POLLIN, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

}  // namespace

void BeginTrackRun(uint32_t frameIntervalMs) {
  intervalMs = frameIntervalMs;
  footageTime = 0;
  framesDone = 0;
  trackBegun = false;
  startBox = {parameters.tracking_row, parameters.tracking_col, parameters.window_width, parameters.window_height};
  lastResult = StepResult{};
  SetTickSource(&FootageTick);
  StartTrackingThread([](const StepResult& result) {
    std::lock_guard lock(resultLock);
    lastResult = result;
  });
}

FrameRecord TrackOneFrame(const cv::Mat& frame) {
  footageTime += intervalMs;
  WaitUntilTrackerIdle();
  OfferFrame(frame.rows, frame.cols, 0, frame.data);
  WaitUntilTrackerIdle();

  StepResult step;
  {
    std::lock_guard lock(resultLock);
    step = lastResult;
  }
  FrameRecord r;
  r.frame = ++framesDone;
  r.state = step.state;
  // Before the track begins the tracker rests at the centre; the log shows where it was asked to start.
  trackBegun = trackBegun || r.state != kIdle;
  const TargetBox box = trackBegun ? step.box : startBox;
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

void EndTrackRun() {
  StopTrackingThread();
  SetTickSource(nullptr);
}
