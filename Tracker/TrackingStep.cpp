#include "Tracker/TrackingStep.h"

#include <cmath>
#include <memory>
#include <mutex>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/KLTracker.h"
#include "Tracker/ModeFactory.h"
#include "Tracker/Prediction.h"
#include "head/Commands.h"
#include "head/HeadState.h"
#include "head/RotationHistory.h"
#include "head/StatusThread.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"

TrackingStepState trackingStep;

namespace {

StepReport stepReport;  // written once a frame, by TrackFrame
std::unique_ptr<TrackerMode> mode;

constexpr uint32_t kRateTimeoutMs = 500;

struct FrameRequests {
  double factor = 1.0;  // window resize
  bool sized = false;   // a size request: wantWidth x wantHeight
  unsigned wantWidth = 0;
  unsigned wantHeight = 0;
  int dr = 0;  // nudge
  int dc = 0;
  int camera = 0;
  double focalLength = 0;
};

bool Searching(int state) { return state == kTracking || state == kLost; }

bool Active(int state) { return state == kAcquiring || Searching(state); }

void EnterLost() {
  trackingStep.lostTick = TickCount();
  targetTrack.state = kLost;
}

// Integrates the window rates into whole-pixel shifts; a rate moves the
// target by half its value in pixels per second. Caller holds commandLock.
void IntegrateRates(FrameRequests& q) {
  TrackerCommands& c = commands;
  if (c.columnRate == 0 && c.rowRate == 0) return;
  const uint32_t now = TickCount();
  if (now - c.rateTime > kRateTimeoutMs) {
    c.columnRate = c.rowRate = 0;
    c.columnAccumulator = c.rowAccumulator = 0;
    c.integrationTime = now;
    return;
  }
  const double dt = now - c.integrationTime;
  c.columnAccumulator += dt / 1000 * c.columnRate;
  c.rowAccumulator += dt / 1000 * c.rowRate;
  q.dc = static_cast<int>(std::trunc(c.columnAccumulator / 2 + 0.5));
  q.dr = static_cast<int>(std::trunc(c.rowAccumulator / 2 + 0.5));
  c.columnAccumulator -= 2.0 * q.dc;
  c.rowAccumulator -= 2.0 * q.dr;
  c.integrationTime = now;
}

FrameRequests TakeRequests() {
  FrameRequests q;
  std::lock_guard lock(commandLock);
  TrackerCommands& c = commands;
  if (c.startRequest) {
    c.startRequest = false;
    targetTrack.state = kAcquiring;
  }
  if (c.stopRequest) {
    c.stopRequest = false;
    targetTrack.state = kIdle;
  }
  if (c.targetRequest) {
    c.targetRequest = false;
    // The point comes at twice the tracker's resolution.
    const RetargetOffset o = RetargetOffsetOfWindow(parameters.window_width, parameters.window_height);
    parameters.tracking_row = c.targetRow / kTargetPointScale - o.row;
    parameters.tracking_col = c.targetColumn / kTargetPointScale - o.col;
    targetTrack.state = kAcquiring;
  }
  if (c.sizeRequest) {
    c.sizeRequest = false;
    q.sized = true;
    q.wantWidth = c.requestedWidth;
    q.wantHeight = c.requestedHeight;
  }
  if (c.growRequest) {
    c.growRequest = false;
    q.factor = 2.0;
  }
  if (c.shrinkRequest) {
    c.shrinkRequest = false;
    q.factor = 0.5;
  }
  IntegrateRates(q);
  q.camera = c.cameraIndex;
  q.focalLength = c.focalLength[c.cameraIndex];
  return q;
}

void Publish(int W, int H, ImagePoint pos, double confidence) {
  const unsigned wh = parameters.window_height, ww = parameters.window_width;
  const int state = targetTrack.state;
  std::lock_guard lock(reportLock);
  PublishedTrack& p = targetTrack.published;
  p.state = state;
  if (Active(state)) {
    p.row = pos.row;
    p.col = pos.col;
  } else {
    p.row = static_cast<int>((static_cast<uint32_t>(H) - wh) >> 1);
    p.col = static_cast<int>((static_cast<uint32_t>(W) - ww) >> 1);
  }
  p.windowHeight = wh;
  p.windowWidth = ww;
  p.fresh = true;
  p.confidence = Active(state) ? confidence : 0;
  p.mode = parameters.tracker_mode;
  ++p.frames;
  WakeStatusThread();
}

// A resize or a size request, as the mode took it.
void FollowWindowChange(WindowChange change) {
  if (!Searching(targetTrack.state)) return;
  if (change == WindowChange::kLost) EnterLost();
  if (change == WindowChange::kRetake) targetTrack.state = kAcquiring;
}

// The position part of the step: the mode takes the target (state 1) or finds
// it (states 2 and 3), and the state follows what it saw. Returns the
// sighting, whose position is the one to publish; in the resting states no
// more than the stored position.
Sighting Locate(TrackerMode& m, int W, int H) {
  TrackingStepState& s = trackingStep;
  const int state = targetTrack.state;
  if (state == kAcquiring) {
    s.accumulatedRotation = IdentityMatrix();
    ResetDisplacements();
  }
  if (!Active(state)) {
    Sighting resting;
    resting.where = {parameters.tracking_row, parameters.tracking_col};
    return resting;
  }
  const uint32_t tPrev = frameBuffers.previousHandOffTick - kFrameDelayMs;
  const uint32_t tNow = frameBuffers.lastHandOffTick - kFrameDelayMs;
  FrameView view{W,
                 H,
                 trackerImages.currentFrame,
                 frameBuffers.trackerInput,
                 tPrev,
                 tNow,
                 s.focalLength,
                 s.rollChange,
                 ComposeRotation(tPrev, tNow)};
  if (Searching(state)) {
    s.accumulatedRotation = Multiply(view.rotation, s.accumulatedRotation);
    const PixelFocal f = PixelFocalOf(W, H, s.focalLength);
    const int centreRow = H / 2, centreCol = W / 2;  // the whole pixel at the centre
    const ImagePoint centre = WarpPoint(centreRow, centreCol, s.accumulatedRotation, f.fx, f.fy, W, H);
    targetTrack.centreMarker.row = centre.row;
    targetTrack.centreMarker.col = centre.col;
  }
  const Sighting seen = state == kAcquiring ? m.Init(view) : m.Update(view, state == kLost);
  switch (seen.outcome) {
    case Outcome::kFound:
      targetTrack.state = kTracking;
      break;
    case Outcome::kMissed:
      if (state != kLost) EnterLost();
      break;
    case Outcome::kFailed:
      targetTrack.state = kStopped;
      break;
  }
  return seen;
}

// Focal length reported for the selected camera since the last frame: the
// ratio old / new, 1 when nothing changed.
double TakeFocalChange() {
  std::lock_guard lock(commandLock);
  if (!commands.focalChanged) return 1;
  commands.focalChanged = false;
  const double c = commands.focalLength[commands.cameraIndex];
  if (c <= 0 || c == trackingStep.focalLength) return 1;
  const double ratio = trackingStep.focalLength / c;
  trackingStep.focalLength = c;
  return ratio;
}

}  // namespace

const StepReport& LastStepReport() { return stepReport; }

TrackerMode& CurrentTrackerMode() {
  if (!mode || mode->Kind() != parameters.tracker_mode) mode = CreateTrackerMode(parameters.tracker_mode);
  return *mode;
}

TargetAngles AnglesOfTarget(int W, int H, double f, unsigned windowWidth, unsigned windowHeight, int row, int col) {
  TargetAngles a;
  a.azimuth = parameters.sensor_width_mm / W / f / 3.14159 * 180 * (W / 2.0 - windowWidth / 2.0 - col);
  a.elevation = parameters.sensor_height_mm / H / f / 3.14159 * 180 * (row - (H / 2.0 - windowHeight / 2.0));
  return a;
}

void TrackFrame(int W, int H) {
  TrackingStepState& s = trackingStep;
  // The frame's search keeps the window the frame began with, whatever a resize below makes of it.
  SetSearchWindowBound(static_cast<int>(parameters.window_width));
  const FrameRequests q = TakeRequests();

  const double roll = headState.rollTotal;
  if (targetTrack.state == kAcquiring) {
    s.rollAtLastFrame = roll;
    s.focalLength = q.focalLength > 0 ? q.focalLength : parameters.camera[q.camera].focal_lng[0];
  }
  s.rollChange = roll - s.rollAtLastFrame;
  s.rollAtLastFrame = roll;

  const uint16_t sequence = ReportSync();
  TrackerMode& m = CurrentTrackerMode();
  if (q.sized) FollowWindowChange(m.SetWindow(q.wantWidth, q.wantHeight));
  if (q.factor != 1.0 && q.factor > 0) FollowWindowChange(m.Resize(q.factor));

  const Sighting seen = Locate(m, W, H);
  ImagePoint pos = seen.where;

  TargetAngles angles;
  if (Active(targetTrack.state))
    angles = AnglesOfTarget(W, H, s.focalLength, parameters.window_width, parameters.window_height, pos.row, pos.col);
  stepReport = StepReport{seen.searched, seen.searchError, seen.threshold, seen.confidence, angles};
  ReportTargetAngles(sequence, angles.elevation, angles.azimuth);

  if (targetTrack.state == kTracking && (q.dr != 0 || q.dc != 0) && m.Nudge(q.dr, q.dc) == 0) {
    pos.col += q.dc;
    pos.row += q.dr;
  }
  const ImagePoint offset = m.DrawnOffset(parameters.window_width, parameters.window_height);
  targetTrack.drawnOffset.row = offset.row;
  targetTrack.drawnOffset.col = offset.col;
  Publish(W, H, pos, seen.confidence);
  ReportTargetConfidence(sequence);

  const double ratio = TakeFocalChange();
  const int state = targetTrack.state;
  if ((state == kAcquiring || state == kTracking) && ratio != 1 && ratio > 0) {
    m.Rescale(ratio);
    EnterLost();
  }
  if (targetTrack.state == kLost && static_cast<int32_t>(TickCount() - s.lostTick) > parameters.lost_timeout)
    targetTrack.state = parameters.stop_after_lost != 0 ? kStopped : kIdle;

  trackerImages.currentFrame.copyTo(trackerImages.previousFrame);
}
