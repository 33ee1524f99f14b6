#include "Tracker/TrackingStep.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <opencv2/imgproc.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/KLTracker.h"
#include "Tracker/Prediction.h"
#include "Tracker/RobustTracker.h"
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

StepReport stepReport;

SearchFunction search = &SearchTarget;

constexpr uint32_t kRateTimeoutMs = 500;
// Hand-off stamps run this far behind the frame times the prediction uses.
constexpr uint32_t kFrameDelayMs = 100;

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

// Turns a whole picture taken before a rotation R into the view after it (the
// homography K R K^-1 of the pinhole WarpPoint uses), in place; edges repeat
// their border. The identity leaves the picture untouched.
void WarpFrame(cv::Mat& frame, const Matrix3& R, double fx, double fy) {
  if (frame.empty() || R == IdentityMatrix() || !std::isfinite(fx) || !std::isfinite(fy) || fx == 0 || fy == 0) return;
  const cv::Matx33d K(fx, 0, frame.cols / 2.0, 0, fy, frame.rows / 2.0, 0, 0, 1);
  const cv::Matx33d r(R[0][0], R[0][1], R[0][2], R[1][0], R[1][1], R[1][2], R[2][0], R[2][1], R[2][2]);
  cv::Mat turned;
  cv::warpPerspective(frame, turned, cv::Mat(K * r * K.inv()), frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  frame = turned;
}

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

// A window the template's rotation still fits in.
bool WindowAllowed(unsigned nw, unsigned nh) {
  const ParameterSet& p = parameters;
  return nw >= p.window_min_width && std::ceil(std::sqrt(2.0) * nw) <= p.window_max_width &&
         nh >= p.window_min_height && std::ceil(std::sqrt(2.0) * nh) <= p.window_max_height;
}

// Multiplies the window by factor within its limits, keeping it centred.
void ResizeWindow(double factor) {
  if (parameters.tracker_mode == 1) return ResizeRobustWindow(factor);
  const ParameterSet& p = parameters;
  const unsigned wh = p.window_height, ww = p.window_width;
  const auto nw = static_cast<unsigned>(std::floor(ww * factor));
  const auto nh = static_cast<unsigned>(std::floor(wh * factor));
  if (!WindowAllowed(nw, nh)) return;
  const int dRow = nh > wh ? -static_cast<int>((nh - wh) >> 1) : static_cast<int>((wh - nh) >> 1);
  const int dCol = nw > ww ? -static_cast<int>((nw - ww) >> 1) : static_cast<int>((ww - nw) >> 1);
  parameters.tracking_row += dRow;
  parameters.tracking_col += dCol;
  ResizeTemplate(nw, nh);
  if (Searching(targetTrack.state)) EnterLost();
}

// Mean of the accepted errors after adding h.
double AppendError(double h) {
  TrackingStepState& s = trackingStep;
  if (s.errorCount > 0) s.errorIndex = (s.errorIndex + 1) % kErrorHistorySize;
  s.errorHistory[s.errorIndex] = h;
  if (s.errorCount < kErrorHistorySize) ++s.errorCount;
  double sum = 0;
  for (int k = 0, i = s.errorIndex; k < s.errorCount; ++k, i = (i + kErrorHistorySize - 1) % kErrorHistorySize)
    sum += s.errorHistory[i];
  return sum / s.errorCount;
}

void Publish(int W, int H, int row, int col) {
  const unsigned wh = parameters.window_height, ww = parameters.window_width;
  const int state = targetTrack.state;
  std::lock_guard lock(reportLock);
  PublishedTrack& p = targetTrack.published;
  p.state = state;
  if (Active(state)) {
    p.row = row;
    p.col = col;
  } else {
    p.row = static_cast<int>((static_cast<uint32_t>(H) - wh) >> 1);
    p.col = static_cast<int>((static_cast<uint32_t>(W) - ww) >> 1);
  }
  p.windowHeight = wh;
  p.windowWidth = ww;
  p.fresh = true;
  p.confidence = Active(state) ? stepReport.confidence : 0;
  p.mode = parameters.tracker_mode;
  ++p.frames;
  WakeStatusThread();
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

double NearestWindowFactor(unsigned width, unsigned height, unsigned wantWidth, unsigned wantHeight) {
  constexpr int kMaxSteps = 16;
  if (width == 0 || height == 0 || wantWidth == 0 || wantHeight == 0) return 1;
  const double wanted = std::log2(static_cast<double>(wantWidth) * wantHeight / (static_cast<double>(width) * height));
  double best = 1, bestDistance = std::abs(wanted);
  for (int k = 1; k <= kMaxSteps; ++k) {
    for (int sign : {-1, 1}) {
      const double factor = std::ldexp(1.0, sign * k);
      const auto nw = static_cast<unsigned>(std::floor(width * factor));
      const auto nh = static_cast<unsigned>(std::floor(height * factor));
      if (!WindowAllowed(nw, nh)) continue;
      const double distance =
          std::abs(wanted - std::log2(static_cast<double>(nw) * nh / (static_cast<double>(width) * height)));
      if (distance < bestDistance) {
        best = factor;
        bestDistance = distance;
      }
    }
  }
  return best;
}

void SetSearchFunction(SearchFunction replacement) { search = replacement ? replacement : &SearchTarget; }

TargetAngles AnglesOfTarget(int W, int H, double f, unsigned windowWidth, unsigned windowHeight, int row, int col) {
  TargetAngles a;
  a.azimuth = 32.0 / W / f / 3.14159 * 180 * (W / 2.0 - windowWidth / 2.0 - col);
  a.elevation = 24.0 / H / f / 3.14159 * 180 * (row - (H / 2.0 - windowHeight / 2.0));
  return a;
}

ImagePoint LocateTarget(int W, int H) {
  TrackingStepState& s = trackingStep;
  const int ww = static_cast<int>(parameters.window_width), wh = static_cast<int>(parameters.window_height);
  ImagePoint pos{parameters.tracking_row, parameters.tracking_col};
  ImagePoint comp = pos, pred = pos;
  const uint32_t tPrev = frameBuffers.previousHandOffTick - kFrameDelayMs;
  const uint32_t tNow = frameBuffers.lastHandOffTick - kFrameDelayMs;
  const int state = targetTrack.state;

  if (state == kAcquiring) {
    s.accumulatedRotation = IdentityMatrix();
    ResetDisplacements();
  }
  if (Searching(state)) {
    const double fx = W * s.focalLength / 32, fy = H * s.focalLength / 24;
    const Matrix3 R = ComposeRotation(tPrev, tNow);
    comp = WarpPoint(pos.row, pos.col, R, fx, fy, W, H);
    // The search compares the previous picture, with the template pasted at
    // the prediction, against this one; turned with the head, the previous
    // picture's background agrees with this frame's around the target too.
    WarpFrame(trackerImages.previousFrame, R, fx, fy);
    pred = comp;
    if (parameters.predict_type == 1) {
      const int skip = state == kLost ? parameters.predict_lost_skip : parameters.predict_active_skip;
      const Shift shift = PredictShift(tNow, tPrev, skip, parameters.predict_length);
      pred.row += shift.row;
      pred.col += shift.col;
    }
    if (pred.col <= 0) pred.col = 1;
    if (pred.col >= W - ww) pred.col = W - ww;
    if (pred.row <= 0) pred.row = 1;
    if (pred.row >= H - wh) pred.row = H - wh;
    pos = pred;
    s.accumulatedRotation = Multiply(R, s.accumulatedRotation);
    const int centreRow = H / 2, centreCol = W / 2;  // the whole pixel at the centre
    const ImagePoint centre = WarpPoint(centreRow, centreCol, s.accumulatedRotation, fx, fy, W, H);
    targetTrack.centreMarker.row = centre.row;
    targetTrack.centreMarker.col = centre.col;
    targetTrack.compensatedMarker.row = comp.row;
    targetTrack.compensatedMarker.col = comp.col;
    targetTrack.predictedMarker.row = pred.row;
    targetTrack.predictedMarker.col = pred.col;
  }

  const cv::Mat& frame = trackerImages.currentFrame;
  if (state == kAcquiring) {
    if (frame.empty() || CaptureTemplate(frame, pos.row, pos.col, 1.0) != 0) {
      targetTrack.state = kStopped;
    } else {
      s.errorThreshold = parameters.err_trash;
      targetTrack.state = kTracking;
      stepReport.confidence = 1;
    }
    return pos;
  }
  if (!Searching(state)) return pos;
  if (frame.empty()) {
    targetTrack.state = kStopped;
    return pos;
  }
  RotateTemplate(-s.rollChange / 180 * 3.14);
  PasteTemplate(pos.row, pos.col);
  const double h = search(trackerImages.pastedFrame, frame, pos.row, pos.col, true);
  stepReport.searched = true;
  stepReport.searchError = h;
  stepReport.threshold = s.errorThreshold;
  // How far below the acceptance threshold the error stayed.
  stepReport.confidence = h < 0 || s.errorThreshold <= 0 ? 0 : std::clamp(1 - h / s.errorThreshold, 0.0, 1.0);
  if (h > s.errorThreshold || h < 0) {
    if (state != kLost) {
      pos = pred;
      s.errorThreshold *= 2;
      EnterLost();
    }
  } else {
    const double mean = AppendError(h);
    if (s.errorCount > 5) {
      s.errorThreshold = std::max(mean * parameters.dyn_trash_mul, parameters.dyn_trash_min);
    } else {
      s.errorThreshold = parameters.err_trash;
    }
    targetTrack.state = CaptureTemplate(frame, pos.row, pos.col, parameters.alpha) == 0 ? kTracking : kStopped;
  }
  if (targetTrack.state == kTracking) {
    parameters.tracking_row = pos.row;
    parameters.tracking_col = pos.col;
    RecordDisplacement(tNow, pos.row, pos.col, comp.row, comp.col);
  } else if (targetTrack.state == kLost) {
    parameters.tracking_row = pred.row;
    parameters.tracking_col = pred.col;
  }
  return pos;
}

void TrackFrame(int W, int H) {
  TrackingStepState& s = trackingStep;
  stepReport = StepReport{};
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
  if (q.sized && parameters.tracker_mode == 1) {
    SetRobustWindow(q.wantWidth, q.wantHeight);
  } else if (q.sized) {
    const double factor =
        NearestWindowFactor(parameters.window_width, parameters.window_height, q.wantWidth, q.wantHeight);
    if (factor != 1.0) ResizeWindow(factor);
  }
  if (q.factor != 1.0 && q.factor > 0) ResizeWindow(q.factor);

  ImagePoint pos = parameters.tracker_mode == 1 ? LocateRobust(W, H, stepReport) : LocateTarget(W, H);

  TargetAngles angles;
  if (Active(targetTrack.state))
    angles = AnglesOfTarget(W, H, s.focalLength, parameters.window_width, parameters.window_height, pos.row, pos.col);
  stepReport.angles = angles;
  ReportTargetAngles(sequence, angles.elevation, angles.azimuth);

  if (targetTrack.state == kTracking && (q.dr != 0 || q.dc != 0) &&
      (parameters.tracker_mode == 1 ? NudgeRobust : NudgeTemplate)(q.dr, q.dc) == 0) {
    pos.col += q.dc;
    pos.row += q.dr;
  }
  Publish(W, H, pos.row, pos.col);

  const double ratio = TakeFocalChange();
  const int state = targetTrack.state;
  if ((state == kAcquiring || state == kTracking) && ratio != 1 && ratio > 0) {
    (parameters.tracker_mode == 1 ? RescaleRobust : RescaleTemplate)(ratio);
    EnterLost();
  }
  if (targetTrack.state == kLost && static_cast<int32_t>(TickCount() - s.lostTick) > parameters.lost_timeout)
    targetTrack.state = parameters.stop_after_lost != 0 ? kStopped : kIdle;

  trackerImages.currentFrame.copyTo(trackerImages.previousFrame);
}
