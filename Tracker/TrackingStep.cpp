/*
 * Carries one frame through a fixed sequence: Track takes the pending requests, applies window
 * changes, has the mode locate the target, reports angles, applies the nudge and publishes. A
 * focal length change and the loss time-out come last, so they show in the next frame's published
 * state. The live target sits in the shared parameters and is read again through LiveBox before
 * each mode call, because the call before may have moved it. commandLock covers the requests and
 * reportLock the published record; the mode is called with neither held.
 */
#include "Tracker/TrackingStep.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Tracker/AppearanceTemplate.h"
#include "geometry/DesignPi.h"
#include "head/Commands.h"
#include "head/HeadState.h"
#include "head/RotationHistory.h"
#include "head/StatusThread.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"

namespace {

constexpr uint32_t kRateTimeoutMs = 500;

bool Searching(int state) { return state == kTracking || state == kLost; }

bool Active(int state) { return state == kAcquiring || Searching(state); }

// The live target: the shared values the display and the walk read.
TargetBox LiveBox() {
  return {parameters.tracking_row, parameters.tracking_col, parameters.window_width, parameters.window_height};
}

void WriteLive(const TargetBox& b) {
  parameters.tracking_row = b.row;
  parameters.tracking_col = b.col;
  parameters.window_width = b.width;
  parameters.window_height = b.height;
}

void SetMarker(Marker& m, ImagePoint p) {
  m.row = p.row;
  m.col = p.col;
}

// The resting position: the window centred in the frame, as the design
// places it; a window larger than the frame rests at its corner rather than
// wrapping round in unsigned arithmetic.
ImagePoint RestingPoint(int W, int H, unsigned ww, unsigned wh) {
  const auto half = [](int frame, unsigned window) {
    return static_cast<int>(std::max<int64_t>(frame - static_cast<int64_t>(window), 0) >> 1);
  };
  return {half(H, wh), half(W, ww)};
}

// Integrates the window rates into whole-pixel shifts; a rate moves the
// target by half its value in pixels per second. Caller holds commandLock.
void IntegrateRates(int& dr, int& dc) {
  TrackerCommands& c = commands;
  if (c.columnRate == 0 && c.rowRate == 0) return;
  const uint32_t now = TickCount();
  // A rate not renewed within the time-out is dropped together with its unspent fraction, so the
  // target does not drift on after the commands stop.
  if (now - c.rateTime > kRateTimeoutMs) {
    c.columnRate = c.rowRate = 0;
    c.columnAccumulator = c.rowAccumulator = 0;
    c.integrationTime = now;
    return;
  }
  const double dt = now - c.integrationTime;
  c.columnAccumulator += dt / 1000 * c.columnRate;
  c.rowAccumulator += dt / 1000 * c.rowRate;
  // Whole pixels are spent and the rest stays in the accumulator. Rate 30 with 40 ms frames adds
  // 1.2 a frame: the first gives 1.2 / 2 + 0.5 = 1.1, so 1 pixel, leaving -0.8; the next reaches
  // 0.4 and gives 0. Five frames move 3 pixels, which is 15 a second.
  dc = static_cast<int>(std::trunc(c.columnAccumulator / 2 + 0.5));
  dr = static_cast<int>(std::trunc(c.rowAccumulator / 2 + 0.5));
  c.columnAccumulator -= 2.0 * dc;
  c.rowAccumulator -= 2.0 * dr;
  c.integrationTime = now;
}

void Publish(int W, int H, ImagePoint pos, double confidence) {
  const unsigned wh = parameters.window_height, ww = parameters.window_width;
  const int state = targetTrack.state;
  std::lock_guard lock(reportLock);
  PublishedTrack& p = targetTrack.published;
  p.state = state;
  // A resting state publishes the resting point and zero confidence whatever the caller passed;
  // the live target in parameters stays as it was.
  const ImagePoint at = Active(state) ? pos : RestingPoint(W, H, ww, wh);
  p.row = at.row;
  p.col = at.col;
  p.windowHeight = wh;
  p.windowWidth = ww;
  p.fresh = true;
  p.confidence = Active(state) ? confidence : 0;
  p.mode = parameters.tracker_mode;
  ++p.frames;
  WakeStatusThread();
}

}  // namespace

struct TrackingStep::Requests {
  double factor = 1.0;  // window resize
  bool sized = false;   // a size request: wantWidth x wantHeight
  unsigned wantWidth = 0;
  unsigned wantHeight = 0;
  int dr = 0;  // nudge
  int dc = 0;
  int camera = 0;
  double focalLength = 0;
};

TargetAngles AnglesOfTarget(int W, int H, double f, unsigned windowWidth, unsigned windowHeight, int row, int col) {
  TargetAngles a;
  // The angle is linear in the offset, with no arctangent. For a 32 mm sensor, W 640 and f 50 a
  // pixel is 0.001 radian; a window 40 wide at col 200 is 320 - 20 - 200 = 100 pixels left, about
  // 5.7 degrees.
  a.azimuth = parameters.sensor_width_mm / W / f / kAnglePi * 180 * (W / 2.0 - windowWidth / 2.0 - col);
  a.elevation = parameters.sensor_height_mm / H / f / kAnglePi * 180 * (row - (H / 2.0 - windowHeight / 2.0));
  return a;
}

// The box's corner stands where the exact mode's formula takes its point: the
// offset is then the box centre's.
TargetAngles AnglesOfBox(int W, int H, double f, const cv::Rect& box) {
  return AnglesOfTarget(W, H, f, static_cast<unsigned>(box.width), static_cast<unsigned>(box.height), box.y, box.x);
}

StepInput HandedOverFrame(int W, int H) {
  // The images are bound by reference, not copied, so LoadCurrentFrame must have filled
  // currentFrame before the result is used.
  return {W,
          H,
          trackerImages.currentFrame,
          frameBuffers.trackerInput,
          frameBuffers.previousHandOffTick,
          frameBuffers.lastHandOffTick};
}

TrackingStep::TrackingStep(std::unique_ptr<TrackerMode> mode) : mode_(std::move(mode)) {}

int TrackingStep::Start(int W, int H, std::string* why) {
  const std::string small = TooSmallFor(*mode_, cv::Size(W, H));
  if (!small.empty()) {
    // The reason is written for a size refusal alone; when the mode's own Start fails, why keeps
    // what it held.
    if (why) *why = small + ": not tracked";
    return -1;
  }
  return mode_->Start(cv::Size(W, H));
}

void TrackingStep::Stop() { mode_->Stop(); }

void TrackingStep::Pick(const cv::Mat& frame) {
  const ImagePoint p = mode_->Pick(frame, {parameters.tracking_row, parameters.tracking_col});
  parameters.tracking_row = p.row;
  parameters.tracking_col = p.col;
}

void TrackingStep::EnterLost() {
  // Each call restarts the loss time-out, so callers that must not prolong a loss check the state
  // first.
  s_.lostTick = TickCount();
  targetTrack.state = kLost;
}

TrackingStep::Requests TrackingStep::TakeRequests() {
  Requests q;
  std::lock_guard lock(commandLock);
  TrackerCommands& c = commands;
  // The order of these blocks settles requests that arrive together: a stop overrides a start, and
  // a new target point overrides both.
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
    const RetargetOffset o = RetargetOffsetOfWindow(parameters.window_width, parameters.window_height, mode_->Kind());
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
    // Shrink is read after grow, so with both pending the factor is 0.5.
    q.factor = 0.5;
  }
  IntegrateRates(q.dr, q.dc);
  q.camera = c.cameraIndex;
  q.focalLength = c.focalLength[c.cameraIndex];
  return q;
}

// A resize or a size request, as the mode took it.
void TrackingStep::FollowWindowChange(const Reshaped& r) {
  if (r.change == WindowChange::kRefused) return;
  WriteLive(r.box);
  // The new box is kept in any state, but only states 2 and 3 change. In state 1 the target is
  // simply taken at the new size in this same frame.
  if (!Searching(targetTrack.state)) return;
  if (r.change == WindowChange::kLost) EnterLost();
  if (r.change == WindowChange::kRetake) targetTrack.state = kAcquiring;
}

// The position part of the step: the mode takes the target (state 1) or finds
// it (states 2 and 3), the state follows what it saw and the live target and
// markers become what it handed back. In the resting states the sighting
// holds no more than the live target.
Sighting TrackingStep::Locate(const StepInput& in) {
  const int state = targetTrack.state;
  const TargetBox at = LiveBox();
  if (!Active(state)) {
    Sighting resting;
    resting.box = at;
    resting.where = at.Centre();
    return resting;
  }
  // The accumulated turn starts afresh with the target, and this frame's own rotation is not added
  // to it.
  if (state == kAcquiring) s_.accumulatedRotation = IdentityMatrix();
  const uint32_t tPrev = in.previousHandOff - kFrameDelayMs;
  const uint32_t tNow = in.lastHandOff - kFrameDelayMs;
  const int W = in.W, H = in.H;
  FrameView view{W, H, in.grey, in.colour, tPrev, tNow, s_.focalLength, s_.rollChange, ComposeRotation(tPrev, tNow)};
  if (Searching(state)) {
    // Rotations do not commute, so the argument order matters: this frame's turn first, the
    // earlier ones second.
    s_.accumulatedRotation = Multiply(view.rotation, s_.accumulatedRotation);
    const PixelFocal f = PixelFocalOf(W, H, s_.focalLength);
    const int centreRow = H / 2, centreCol = W / 2;  // the whole pixel at the centre
    SetMarker(targetTrack.centreMarker, WarpPoint(centreRow, centreCol, s_.accumulatedRotation, f.fx, f.fy, W, H));
  }
  // The state read at the top picks the call; targetTrack.state changes only afterwards, from the
  // outcome.
  const Sighting seen = state == kAcquiring ? mode_->Init(view, at) : mode_->Update(view, at, state == kLost);
  switch (seen.outcome) {
    case Outcome::kFound:
      targetTrack.state = kTracking;
      break;
    case Outcome::kMissed:
      // A target already lost keeps its first lostTick; stamping it again on each miss would stop
      // the time-out from ever running out.
      if (state != kLost) EnterLost();
      break;
    case Outcome::kFailed:
      targetTrack.state = kStopped;
      break;
  }
  // Written for every outcome, so a mode must fill in the box on a miss or failure too, or the
  // live window falls to zero size.
  WriteLive(seen.box);
  if (seen.markers) {
    SetMarker(targetTrack.compensatedMarker, seen.markers->compensated);
    SetMarker(targetTrack.predictedMarker, seen.markers->predicted);
  }
  return seen;
}

// Focal length reported for the selected camera since the last frame: the
// ratio old / new, 1 when nothing changed.
double TrackingStep::TakeFocalChange() {
  std::lock_guard lock(commandLock);
  if (!commands.focalChanged) return 1;
  commands.focalChanged = false;
  const double c = commands.focalLength[commands.cameraIndex];
  // The flag is already cleared, so a value that is not positive is discarded. A length that
  // acquisition took up earlier in this frame compares equal and counts as no change.
  if (c <= 0 || c == s_.focalLength) return 1;
  // Going from 50 to 100 gives 0.5. With no length in use yet the ratio is 0, which Track skips.
  const double ratio = s_.focalLength / c;
  s_.focalLength = c;
  return ratio;
}

StepResult TrackingStep::Track(const StepInput& in) {
  const int W = in.W, H = in.H;
  const cv::Size frame(W, H);
  // Comes before TakeRequests, so the mode sees the live box before a new target point can move
  // it.
  mode_->BeginFrame(LiveBox());
  const Requests q = TakeRequests();

  const double roll = headState.rollTotal;
  if (targetTrack.state == kAcquiring) {
    // Setting the baseline to the present roll makes rollChange 0 in the acquiring frame. The
    // focal length falls back to the camera's configured one when none was reported.
    s_.rollAtLastFrame = roll;
    s_.focalLength = q.focalLength > 0 ? q.focalLength : parameters.camera[q.camera].focal_lng[0];
  }
  s_.rollChange = roll - s_.rollAtLastFrame;
  s_.rollAtLastFrame = roll;

  // The angle and confidence reports further down carry this same number, which ties them to this
  // frame.
  const uint16_t sequence = ReportSync();
  if (q.sized) FollowWindowChange(mode_->SetWindow(LiveBox(), q.wantWidth, q.wantHeight, frame));
  // Runs after the size request and on its result, so asking for a size and growing together
  // enlarges the size just set.
  if (q.factor != 1.0 && q.factor > 0) FollowWindowChange(mode_->Resize(LiveBox(), q.factor, frame));

  const Sighting seen = Locate(in);
  ImagePoint pos = seen.where;

  StepResult r;
  // Tests the state as Locate left it, so a frame that stopped the target reports zero angles.
  if (Active(targetTrack.state)) {
    r.angles =
        mode_->AnglesOf(W, H, s_.focalLength, {pos.row, pos.col, parameters.window_width, parameters.window_height});
  }
  ReportTargetAngles(sequence, r.angles.elevation, r.angles.azimuth);

  // Comes after the angle report, so a nudge shows in this frame's published position but not in
  // its angles. In other states, or when the mode refuses, the shift is lost, since IntegrateRates
  // has already deducted it.
  if (targetTrack.state == kTracking && (q.dr != 0 || q.dc != 0)) {
    if (const std::optional<TargetBox> moved = mode_->Nudge(LiveBox(), q.dr, q.dc)) {
      WriteLive(*moved);
      pos.col += q.dc;
      pos.row += q.dr;
    }
  }
  Publish(W, H, pos, seen.confidence);
  ReportTargetConfidence(sequence);
  {
    // Read back rather than taken from pos, so the result matches what was published in the
    // resting states too.
    std::lock_guard lock(reportLock);
    const PublishedTrack& p = targetTrack.published;
    r.state = p.state;
    r.box = {p.row, p.col, p.windowWidth, p.windowHeight};
    r.confidence = p.confidence;
  }
  r.searched = seen.searched;
  r.searchError = seen.searchError;
  r.threshold = seen.threshold;
  r.predicted = {targetTrack.predictedMarker.row, targetTrack.predictedMarker.col};

  const double ratio = TakeFocalChange();
  const int state = targetTrack.state;
  if ((state == kAcquiring || state == kTracking) && ratio != 1 && ratio > 0) {
    WriteLive(mode_->Rescale(LiveBox(), ratio, frame));
    EnterLost();
  }
  // The unsigned difference stays right when the tick counter wraps: lost at 4294967290 and now 4
  // gives 10 ms.
  if (targetTrack.state == kLost && static_cast<int32_t>(TickCount() - s_.lostTick) > parameters.lost_timeout)
    targetTrack.state = parameters.stop_after_lost != 0 ? kStopped : kIdle;

  // A deep copy, because the next LoadCurrentFrame may write into currentFrame's own buffer.
  trackerImages.currentFrame.copyTo(trackerImages.previousFrame);
  return r;
}
