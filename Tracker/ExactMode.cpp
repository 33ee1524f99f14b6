#include "Tracker/ExactMode.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/KLTracker.h"
#include "Tracker/TrackingStep.h"
#include "geometry/DesignPi.h"
#include "settings/ParameterSet.h"

namespace {

// The first pick looks for the strongest corner this far around the start.
constexpr int kHalfBlock = 10;

// Turns a whole picture taken before a rotation R into the view after it (the
// homography K R K^-1 of the pinhole WarpPoint uses), in place; edges repeat
// their border. The identity leaves the picture untouched. The warp writes
// into `spare` and the two swap, so that no frame allocates a picture: a
// fresh one at every frame while the head turned now and then landed on new
// heap, a step of a picture's size in resident memory.
void WarpFrame(cv::Mat& frame, cv::Mat& spare, const Matrix3& R, double fx, double fy) {
  if (frame.empty() || R == IdentityMatrix() || !std::isfinite(fx) || !std::isfinite(fy) || fx == 0 || fy == 0) return;
  const cv::Matx33d K(fx, 0, frame.cols / 2.0, 0, fy, frame.rows / 2.0, 0, 0, 1);
  const cv::Matx33d r(R[0][0], R[0][1], R[0][2], R[1][0], R[1][1], R[1][2], R[2][0], R[2][1], R[2][2]);
  cv::warpPerspective(frame, spare, cv::Mat(K * r * K.inv()), frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  cv::swap(frame, spare);
}

// A window the template's rotation still fits in.
bool WindowAllowed(unsigned nw, unsigned nh) {
  const ParameterSet& p = parameters;
  return nw >= p.window_min_width && std::ceil(std::sqrt(2.0) * nw) <= p.window_max_width &&
         nh >= p.window_min_height && std::ceil(std::sqrt(2.0) * nh) <= p.window_max_height;
}

// The point of a wh x ww window resized to nh x nw about the same centre, as
// the design moves it (by half the change, rounded down).
ImagePoint KeepCentre(ImagePoint p, unsigned ww, unsigned wh, unsigned nw, unsigned nh) {
  p.row += nh > wh ? -static_cast<int>((nh - wh) >> 1) : static_cast<int>((wh - nh) >> 1);
  p.col += nw > ww ? -static_cast<int>((nw - ww) >> 1) : static_cast<int>((ww - nw) >> 1);
  return p;
}

}  // namespace

cv::Size ExactMode::SmallestFrame() const {
  // The capture needs the update area inside the frame with a pixel to spare.
  return {static_cast<int>(UpdateSizeForWindow(parameters.window_min_width)) + 1,
          static_cast<int>(UpdateSizeForWindow(parameters.window_min_height)) + 1};
}

int ExactMode::Start(cv::Size frame) { return StartTemplate(frame.width, frame.height); }

void ExactMode::Stop() { StopTemplate(); }

cv::Point ExactMode::StartOfBox(const cv::Rect& box) const {
  return {static_cast<int>(std::lround(box.x + (box.width - 1) / 2.0)),
          static_cast<int>(std::lround(box.y + (box.height - 1) / 2.0))};
}

TargetBox ExactMode::StartWindow(const std::optional<cv::Rect>& /*box*/, const TargetBox& configured,
                                 cv::Size /*frame*/) const {
  return configured;
}

// The start moves to the strongest corner in a block around it, when there is one.
ImagePoint ExactMode::Pick(const cv::Mat& input, ImagePoint start) {
  if (input.empty()) return start;
  cv::Mat& mask = trackerImages.acquisitionMask;
  const int row = start.row, col = start.col;
  // The block, clipped to the frame; nothing of it inside leaves the mask empty.
  const int top = std::max(row - kHalfBlock, 0), bottom = std::min(row + kHalfBlock, input.rows);
  const int left = std::max(col - kHalfBlock, 0), right = std::min(col + kHalfBlock, input.cols);
  if (top < bottom && left < right) mask(cv::Range(top, bottom), cv::Range(left, right)).setTo(1);

  cv::Mat grey;
  cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY);
  std::vector<cv::Point2f> corners;
  cv::goodFeaturesToTrack(grey, corners, 1, 0.01, 10, mask, 10, false, 0.04);
  if (corners.empty()) return start;
  return {static_cast<int>(corners[0].y), static_cast<int>(corners[0].x)};
}

// The frame's search keeps the window the frame began with, whatever a resize makes of it.
void ExactMode::BeginFrame(const TargetBox& at) { searchWindowBound_ = static_cast<int>(at.width); }

Sighting ExactMode::Init(const FrameView& v, const TargetBox& at) {
  displacements_.Reset();
  Sighting s;
  s.box = at;
  s.where = at.Centre();
  if (v.grey.empty() || CaptureTemplate(v.grey, s.where.row, s.where.col, 1.0) != 0) return s;
  errorThreshold_ = parameters.err_trash;
  s.outcome = Outcome::kFound;
  s.confidence = 1;
  return s;
}

double ExactMode::AppendError(double h) {
  if (errorCount_ > 0) errorIndex_ = (errorIndex_ + 1) % kErrorHistorySize;
  errorHistory_[errorIndex_] = h;
  if (errorCount_ < kErrorHistorySize) ++errorCount_;
  double sum = 0;
  for (int k = 0, i = errorIndex_; k < errorCount_; ++k, i = (i + kErrorHistorySize - 1) % kErrorHistorySize)
    sum += errorHistory_[i];
  return sum / errorCount_;
}

Sighting ExactMode::Update(const FrameView& v, const TargetBox& at, bool lost) {
  const int W = v.W, H = v.H;
  const int ww = static_cast<int>(at.width), wh = static_cast<int>(at.height);
  ImagePoint pos = at.Centre();
  const PixelFocal f = PixelFocalOf(W, H, v.focalLength);
  const ImagePoint comp = WarpPoint(pos.row, pos.col, v.rotation, f.fx, f.fy, W, H);
  // The search compares the previous picture, with the template pasted at
  // the prediction, against this one; turned with the head, the previous
  // picture's background agrees with this frame's around the target too.
  WarpFrame(trackerImages.previousFrame, warped_, v.rotation, f.fx, f.fy);
  ImagePoint pred = comp;
  if (parameters.predict_type == 1) {
    const int skip = lost ? parameters.predict_lost_skip : parameters.predict_active_skip;
    const Shift shift = displacements_.Predict(v.tNow, v.tPrev, skip, parameters.predict_length);
    pred.row += shift.row;
    pred.col += shift.col;
  }
  if (pred.col <= 0) pred.col = 1;
  if (pred.col >= W - ww) pred.col = W - ww;
  if (pred.row <= 0) pred.row = 1;
  if (pred.row >= H - wh) pred.row = H - wh;
  pos = pred;

  Sighting out;
  out.box = at;
  out.where = pos;
  out.markers = Markers{comp, pred};
  if (v.grey.empty()) return out;
  RotateTemplate(-v.rollChange / 180 * kRollPi);
  PasteTemplate(pos.row, pos.col);
  const double h = search_(trackerImages.pastedFrame, v.grey, searchWindowBound_, pos.row, pos.col, true);
  out.searched = true;
  out.searchError = h;
  out.threshold = errorThreshold_;
  // How far below the acceptance threshold the error stayed.
  out.confidence = h < 0 || errorThreshold_ <= 0 ? 0 : std::clamp(1 - h / errorThreshold_, 0.0, 1.0);
  if (h > errorThreshold_ || h < 0) {
    if (!lost) {
      pos = pred;
      errorThreshold_ *= 2;
    }
    out.outcome = Outcome::kMissed;
  } else {
    const double mean = AppendError(h);
    if (errorCount_ > 5) {
      errorThreshold_ = std::max(mean * parameters.dyn_trash_mul, parameters.dyn_trash_min);
    } else {
      errorThreshold_ = parameters.err_trash;
    }
    out.outcome = CaptureTemplate(v.grey, pos.row, pos.col, parameters.alpha) == 0 ? Outcome::kFound : Outcome::kFailed;
  }
  if (out.outcome == Outcome::kFound) {
    out.box.row = pos.row;
    out.box.col = pos.col;
    displacements_.Record(v.tNow, pos.row, pos.col, comp.row, comp.col);
  } else if (out.outcome == Outcome::kMissed) {
    out.box.row = pred.row;
    out.box.col = pred.col;
  }
  out.where = pos;
  return out;
}

TargetAngles ExactMode::AnglesOf(int W, int H, double f, const TargetBox& published) const {
  return AnglesOfTarget(W, H, f, published.width, published.height, published.row, published.col);
}

Reshaped ExactMode::Resize(const TargetBox& at, double factor, cv::Size /*frame*/) {
  const unsigned wh = at.height, ww = at.width;
  const auto nw = static_cast<unsigned>(std::floor(ww * factor));
  const auto nh = static_cast<unsigned>(std::floor(wh * factor));
  if (!WindowAllowed(nw, nh)) return {WindowChange::kRefused, at};
  const ImagePoint p = KeepCentre(at.Centre(), ww, wh, nw, nh);
  ResizeTemplate(nw, nh, p.row, p.col);
  return {WindowChange::kLost, {p.row, p.col, nw, nh}};
}

Reshaped ExactMode::SetWindow(const TargetBox& at, unsigned width, unsigned height, cv::Size frame) {
  const double factor = NearestWindowFactor(at.width, at.height, width, height);
  return factor != 1.0 ? Resize(at, factor, frame) : Reshaped{WindowChange::kRefused, at};
}

std::optional<TargetBox> ExactMode::Nudge(const TargetBox& at, int dr, int dc) {
  if (NudgeTemplate(dr, dc) != 0) return std::nullopt;
  TargetBox moved = at;
  moved.row += dr;
  moved.col += dc;
  return moved;
}

TargetBox ExactMode::Rescale(const TargetBox& at, double ratio, cv::Size /*frame*/) {
  RescaleTemplate(ratio);
  return at;
}

const cv::Mat& ExactMode::TemplateImage() const { return trackerImages.templateImage; }

double NearestWindowFactor(unsigned width, unsigned height, unsigned wantWidth, unsigned wantHeight) {
  constexpr int kMaxSteps = 16;
  if (width == 0 || height == 0 || wantWidth == 0 || wantHeight == 0) return 1;
  // In doubles, since the product of two unsigned sizes could wrap. From 40 x 40 to 100 x 100 this
  // is log2(6.25), about 2.64: doubling the sides scores 2 and misses by 0.64, quadrupling scores
  // 4 and misses by 1.36, so the factor is 2.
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
      // Strictly smaller, with the steps tried in growing order, so a tie keeps the smaller
      // change.
      if (distance < bestDistance) {
        best = factor;
        bestDistance = distance;
      }
    }
  }
  return best;
}

std::unique_ptr<TrackerMode> CreateExactMode() { return std::make_unique<ExactMode>(); }
