#include "Tracker/RobustTracker.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/RobustModel.h"
#include "head/RotationHistory.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"

namespace {

// Hand-off stamps run this far behind the frame times of the head rotation history.
constexpr uint32_t kFrameDelayMs = 100;
// A scene shift larger than this share of the box also tries the target's own image motion.
constexpr double kFollowedShare = 0.25;
// Weight of the newest measurement in the smoothed motions.
constexpr double kMotionGain = 0.5;

struct RobustTrackerState {
  RobustModel model;
  RobustPyramid pyramid;  // this frame's
  cv::Mat previousSmall;  // last frame reduced for the scene shift
  cv::Mat window;         // Hanning window of the reduced frames
  cv::Point2d relative;   // the target's own motion relative to the scene, pixels per frame
  cv::Point2d image;      // the target's motion in the image, pixels per frame
  cv::Mat held;           // the first pick's frame, for the next take of the model
};

RobustTrackerState robust;

bool Searching(int state) { return state == kTracking || state == kLost; }

ImagePoint TopLeft(const RobustBox& b) {
  return {static_cast<int>(std::lround(b.cy - (b.h - 1) / 2)), static_cast<int>(std::lround(b.cx - (b.w - 1) / 2))};
}

// The box becomes the live window: its size and top-left corner.
ImagePoint WriteWindow(const RobustBox& b) {
  parameters.window_width = static_cast<uint32_t>(std::max(1L, std::lround(b.w)));
  parameters.window_height = static_cast<uint32_t>(std::max(1L, std::lround(b.h)));
  const ImagePoint p = TopLeft(b);
  parameters.tracking_row = p.row;
  parameters.tracking_col = p.col;
  return p;
}

void SetMarker(Marker& m, ImagePoint p) {
  m.row = p.row;
  m.col = p.col;
}

void EnterLost() {
  trackingStep.lostTick = TickCount();
  targetTrack.state = kLost;
}

// The head's rotation between the two frames as a shift of the window, and
// the markers that follow it.
cv::Point2d HeadShift(int W, int H, ImagePoint pos) {
  TrackingStepState& s = trackingStep;
  const uint32_t tPrev = frameBuffers.previousHandOffTick - kFrameDelayMs;
  const uint32_t tNow = frameBuffers.lastHandOffTick - kFrameDelayMs;
  const double fx = W * s.focalLength / 32, fy = H * s.focalLength / 24;
  const Matrix3 R = ComposeRotation(tPrev, tNow);
  s.accumulatedRotation = Multiply(R, s.accumulatedRotation);
  const int centreRow = H / 2, centreCol = W / 2;  // the centre pixel, whole as the markers are
  SetMarker(targetTrack.centreMarker, WarpPoint(centreRow, centreCol, s.accumulatedRotation, fx, fy, W, H));
  // Without a rotation the warp's truncation would only add a pixel of noise.
  if (R == IdentityMatrix()) return {0, 0};
  const ImagePoint comp = WarpPoint(pos.row, pos.col, R, fx, fy, W, H);
  return {static_cast<double>(comp.col - pos.col), static_cast<double>(comp.row - pos.row)};
}

// A reduced frame moved by `by` pixels, its edges repeated; no move leaves it as it is.
cv::Mat Shifted(const cv::Mat& small, cv::Point2d by) {
  if (by == cv::Point2d(0, 0)) return small;
  const cv::Matx23d move(1, 0, by.x, 0, 1, by.y);
  cv::Mat out;
  cv::warpAffine(small, out, move, small.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

void Accept(const RobustMatch& match, cv::Point2d moved, bool fresh) {
  RobustTrackerState& r = robust;
  if (!fresh) {
    const cv::Point2d step(match.cx - r.model.box.cx, match.cy - r.model.box.cy);
    r.relative = (1 - kMotionGain) * r.relative + kMotionGain * (step - moved);
    r.image = (1 - kMotionGain) * r.image + kMotionGain * step;
  }
  UpdateRobustModel(r.model, r.pyramid, match);
  targetTrack.state = kTracking;
}

RobustMatch Better(const RobustMatch& a, const RobustMatch& b) { return b.score > a.score ? b : a; }

// Outside the frame a patch holds only the frame's repeated edge, which can
// still match the template well: a match centred there finds nothing (the
// target has left the frame).
RobustMatch InFrame(RobustMatch match, int W, int H) {
  if (match.cx < 0 || match.cy < 0 || match.cx > W - 1 || match.cy > H - 1) match.confidence = match.score = -1;
  return match;
}

}  // namespace

ImagePoint LocateRobust(int W, int H, StepReport& report) {
  RobustTrackerState& r = robust;
  const int state = targetTrack.state;
  const ImagePoint pos{parameters.tracking_row, parameters.tracking_col};
  if (state != kAcquiring && !Searching(state)) return pos;
  const cv::Mat& frame = trackerImages.currentFrame;
  if (frame.empty()) {
    targetTrack.state = kStopped;
    return pos;
  }
  // Colour tells a target from its background far better than grey: the
  // model reads the colour frame handed over, when it matches the grey one.
  const cv::Mat& colour = frameBuffers.trackerInput;
  const bool useColour = colour.type() == CV_8UC3 && colour.size() == frame.size();
  r.pyramid.assign(1, useColour ? colour : frame);
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  cv::Mat small = ReduceForSceneShift(grey);
  if (r.window.size() != small.size()) cv::createHanningWindow(r.window, small.size(), CV_32F);
  RobustModel& m = r.model;
  const bool fromHeld = state == kAcquiring && r.held.size() == frame.size() && r.held.type() == frame.type();
  if (state == kAcquiring) {
    const double ww = parameters.window_width, wh = parameters.window_height;
    const RobustBox box{std::clamp(pos.col + (ww - 1) / 2, 0.0, W - 1.0),
                        std::clamp(pos.row + (wh - 1) / 2, 0.0, H - 1.0), ww, wh};
    if (fromHeld) {
      RobustPyramid held{r.held};
      m = NewRobustModel(held, box);
      cv::Mat heldGrey;
      cv::cvtColor(r.held, heldGrey, cv::COLOR_BGR2GRAY);
      r.previousSmall = ReduceForSceneShift(heldGrey);
    } else {
      m = NewRobustModel(r.pyramid, box);
    }
    r.held.release();
    r.relative = r.image = cv::Point2d(0, 0);
    trackingStep.accumulatedRotation = IdentityMatrix();
    targetTrack.state = kTracking;
  }
  // Taken from this frame: nothing to search for yet. Taken from the first
  // pick's frame: the target is searched for in this one at once.
  const bool searchNow = state != kAcquiring || fromHeld;
  // The head's turn from its rotation records; the scene shift then measures
  // only what they leave unexplained, so the turn is not counted twice.
  const cv::Point2d head = searchNow ? HeadShift(W, H, pos) : cv::Point2d(0, 0);
  cv::Point2d scene(0, 0);
  if (searchNow && r.previousSmall.size() == small.size())
    scene = SceneShift(Shifted(r.previousSmall, head * kSceneScale), small, r.window);
  r.previousSmall = small;
  if (!searchNow) {
    report.confidence = 1;
    return WriteWindow(m.box);
  }

  const cv::Point2d moved = head + scene;
  RobustBox carried = m.box;
  carried.cx += moved.x;
  carried.cy += moved.y;
  SetMarker(targetTrack.compensatedMarker, TopLeft(carried));
  const double px = std::clamp(carried.cx + r.relative.x, 0.0, W - 1.0);
  const double py = std::clamp(carried.cy + r.relative.y, 0.0, H - 1.0);
  RobustBox predicted = m.box;
  predicted.cx = px;
  predicted.cy = py;
  SetMarker(targetTrack.predictedMarker, TopLeft(predicted));

  report.searched = true;
  if (targetTrack.state == kTracking) {
    RobustMatch best = InFrame(TrackRobustModel(m, r.pyramid, px, py), W, H);
    if (std::hypot(moved.x, moved.y) > kFollowedShare * std::max(m.box.w, m.box.h))
      best = Better(best, InFrame(TrackRobustModel(m, r.pyramid, m.box.cx + r.image.x, m.box.cy + r.image.y), W, H));
    // A target that stops or turns back lands against its own recent motion,
    // by twice that motion at a reversal: where it would be without that
    // motion is tried too, which halves the miss.
    if (std::hypot(r.relative.x, r.relative.y) > kFollowedShare * std::max(m.box.w, m.box.h)) {
      const double cx = std::clamp(carried.cx, 0.0, W - 1.0), cy = std::clamp(carried.cy, 0.0, H - 1.0);
      best = Better(best, InFrame(TrackRobustModel(m, r.pyramid, cx, cy), W, H));
    }
    if (best.confidence < kLossConfidence) {
      const RobustMatch anchored = InFrame(MatchRobustModel(m, r.pyramid, px, py, kTrackSearch, m.anchor), W, H);
      if (anchored.confidence > best.confidence) best = anchored;
    }
    report.searchError = 1 - best.confidence;
    report.threshold = 1 - kLossConfidence;
    report.confidence = std::clamp(best.confidence, 0.0, 1.0);
    if (best.confidence >= kLossConfidence) {
      Accept(best, moved, false);
    } else {
      m.box = predicted;
      r.relative = r.image = cv::Point2d(0, 0);
      EnterLost();
    }
  } else {
    const RobustMatch best = InFrame(Better(MatchRobustModel(m, r.pyramid, px, py, kFindSearch, m.templ),
                                            MatchRobustModel(m, r.pyramid, px, py, kFindSearch, m.anchor)),
                                     W, H);
    report.searchError = 1 - best.confidence;
    report.threshold = 1 - kFindConfidence;
    report.confidence = std::clamp(best.confidence, 0.0, 1.0);
    if (best.confidence >= kFindConfidence) {
      Accept(best, moved, true);
    } else {
      m.box = predicted;
    }
  }
  return WriteWindow(m.box);
}

void HoldRobustStart(const cv::Mat& frame) { frame.copyTo(robust.held); }

void ResizeRobustWindow(double factor) {
  SetRobustWindow(static_cast<unsigned>(std::floor(parameters.window_width * factor)),
                  static_cast<unsigned>(std::floor(parameters.window_height * factor)));
}

void SetRobustWindow(unsigned nw, unsigned nh) {
  const unsigned ww = parameters.window_width, wh = parameters.window_height;
  const int W = targetTrack.published.frameWidth, H = targetTrack.published.frameHeight;  // this thread writes them
  if (nw < kMinBoxSide || nh < kMinBoxSide || (W > 0 && static_cast<int>(nw) > W) ||
      (H > 0 && static_cast<int>(nh) > H))
    return;
  parameters.tracking_row += nh > wh ? -static_cast<int>((nh - wh) >> 1) : static_cast<int>((wh - nh) >> 1);
  parameters.tracking_col += nw > ww ? -static_cast<int>((nw - ww) >> 1) : static_cast<int>((ww - nw) >> 1);
  parameters.window_width = nw;
  parameters.window_height = nh;
  if (Searching(targetTrack.state)) targetTrack.state = kAcquiring;
}

int NudgeRobust(int dr, int dc) {
  RobustTrackerState& r = robust;
  if (targetTrack.state != kTracking || r.pyramid.empty()) return -1;
  RobustBox b = r.model.box;
  b.cx += dc;
  b.cy += dr;
  const int W = r.pyramid[0].cols, H = r.pyramid[0].rows;
  if (b.cx - b.w / 2 < 0 || b.cy - b.h / 2 < 0 || b.cx + b.w / 2 > W || b.cy + b.h / 2 > H) return -1;
  r.model = NewRobustModel(r.pyramid, b);
  WriteWindow(r.model.box);
  return 0;
}

void RescaleRobust(double ratio) {
  RobustModel& m = robust.model;
  if (m.templ.empty()) return;
  const double f = 1 / ratio;
  if (std::min(m.box.w, m.box.h) * f < kMinBoxSide) return;
  m.box.w *= f;
  m.box.h *= f;
  m.k /= f;
  WriteWindow(m.box);
}

const cv::Mat& RobustTemplateImage() { return robust.model.templ; }
