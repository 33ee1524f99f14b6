#include "tools/track/TrackRun.h"

#include <poll.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "Tracker/TrackingStep.h"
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
int startRow = 0;         // where the run asked the tracker to start
int startCol = 0;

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
  startRow = parameters.tracking_row;
  startCol = parameters.tracking_col;
  SetTickSource(&FootageTick);
  StartTrackingThread();
}

FrameRecord TrackOneFrame(const cv::Mat& frame) {
  footageTime += intervalMs;
  WaitUntilTrackerIdle();
  OfferFrame(frame.rows, frame.cols, 0, frame.data);
  WaitUntilTrackerIdle();

  FrameRecord r;
  r.frame = ++framesDone;
  {
    std::lock_guard lock(reportLock);
    r.state = targetTrack.published.state;
    r.row = targetTrack.published.row;
    r.col = targetTrack.published.col;
    r.windowWidth = targetTrack.published.windowWidth;
    r.windowHeight = targetTrack.published.windowHeight;
    r.confidence = targetTrack.published.confidence;
  }
  // Before the track begins the tracker rests at the centre; the log shows where it was asked to start.
  trackBegun = trackBegun || r.state != kIdle;
  if (!trackBegun) {
    r.row = startRow;
    r.col = startCol;
  }
  const StepReport& step = LastStepReport();
  r.azimuth = step.angles.azimuth;
  r.elevation = step.angles.elevation;
  r.searched = step.searched;
  r.searchError = step.searchError;
  r.threshold = step.threshold;
  r.predictedRow = targetTrack.predictedMarker.row;
  r.predictedCol = targetTrack.predictedMarker.col;
  r.stepMs = LastFrameDuration();
  r.overlay = LiveOverlayInputs();
  return r;
}

void EndTrackRun() {
  StopTrackingThread();
  SetTickSource(nullptr);
}
