/*
 * Follows the target by matching the previous picture, with the template pasted in, against the
 * new one. Init captures the first template and sets the error threshold; each Update then turns
 * the previous picture with the head, predicts a position, rotates and pastes the template there,
 * searches, and judges the error. An accepted match is blended into the template and feeds the
 * threshold, while a miss moves the position to the prediction. Position and sizes live in
 * parameters, threshold and error history in trackingStep, so both carry over between calls.
 */
#include "Tracker/ExactMode.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/KLTracker.h"
#include "Tracker/Prediction.h"
#include "Tracker/StepState.h"
#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

namespace {

SearchFunction search = &SearchTarget;

// The first pick looks for the strongest corner this far around the start.
constexpr int kHalfBlock = 10;

// Turns a whole picture taken before a rotation R into the view after it (the
// homography K R K^-1 of the pinhole WarpPoint uses), in place; edges repeat
// their border. The identity leaves the picture untouched.
void WarpFrame(cv::Mat& frame, const Matrix3& R, double fx, double fy) {
  // A zero focal length would leave K without an inverse. Skipping the identity also avoids
  // needless resampling.
  if (frame.empty() || R == IdentityMatrix() || !std::isfinite(fx) || !std::isfinite(fy) || fx == 0 || fy == 0) return;
  const cv::Matx33d K(fx, 0, frame.cols / 2.0, 0, fy, frame.rows / 2.0, 0, 0, 1);
  const cv::Matx33d r(R[0][0], R[0][1], R[0][2], R[1][0], R[1][1], R[1][2], R[2][0], R[2][1], R[2][2]);
  cv::Mat turned;
  cv::warpPerspective(frame, turned, cv::Mat(K * r * K.inv()), frame.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  frame = turned;
}

// A window the template's rotation still fits in.
bool WindowAllowed(unsigned nw, unsigned nh) {
  const ParameterSet& p = parameters;
  return nw >= p.window_min_width && std::ceil(std::sqrt(2.0) * nw) <= p.window_max_width &&
         nh >= p.window_min_height && std::ceil(std::sqrt(2.0) * nh) <= p.window_max_height;
}

// Mean of the accepted errors after adding h.
double AppendError(double h) {
  TrackingStepState& s = trackingStep;
  // The history is a ring. The very first error takes the slot the index already points to; later
  // ones advance first, and once the ring is full they overwrite the oldest.
  if (s.errorCount > 0) s.errorIndex = (s.errorIndex + 1) % kErrorHistorySize;
  s.errorHistory[s.errorIndex] = h;
  if (s.errorCount < kErrorHistorySize) ++s.errorCount;
  double sum = 0;
  for (int k = 0, i = s.errorIndex; k < s.errorCount; ++k, i = (i + kErrorHistorySize - 1) % kErrorHistorySize)
    sum += s.errorHistory[i];
  return sum / s.errorCount;
}

void SetMarker(Marker& m, ImagePoint p) {
  m.row = p.row;
  m.col = p.col;
}

class ExactMode final : public TrackerMode {
 public:
  int Kind() const override { return 0; }

  cv::Point StartOfBox(const cv::Rect& box) const override {
    // The middle pixel of the box: x = 10 and width 21 give 20. An even width of 20 gives 19.5,
    // which lround also takes to 20.
    return {static_cast<int>(std::lround(box.x + (box.width - 1) / 2.0)),
            static_cast<int>(std::lround(box.y + (box.height - 1) / 2.0))};
  }

  void PlaceStartWindow(const std::optional<cv::Rect>& /*box*/, bool /*startGiven*/,
                        cv::Size /*frame*/) const override {}

  // The start moves to the strongest corner in a block around it, when there is one.
  void Pick(const cv::Mat& input) override {
    if (input.empty()) return;
    // StartTemplate must have made this mask, zeroed and of the input's size, as the block is
    // marked by frame coordinates.
    cv::Mat& mask = trackerImages.acquisitionMask;
    const int row = parameters.tracking_row, col = parameters.tracking_col;
    // The block, clipped to the frame; nothing of it inside leaves the mask empty.
    const int top = std::max(row - kHalfBlock, 0), bottom = std::min(row + kHalfBlock, input.rows);
    const int left = std::max(col - kHalfBlock, 0), right = std::min(col + kHalfBlock, input.cols);
    if (top < bottom && left < right) mask(cv::Range(top, bottom), cv::Range(left, right)).setTo(1);

    cv::Mat grey;
    cv::cvtColor(input, grey, cv::COLOR_BGR2GRAY);
    std::vector<cv::Point2f> corners;
    // At most one corner is asked for, so the result is the strongest inside the mask. A block
    // without a corner returns none, and the start stays.
    cv::goodFeaturesToTrack(grey, corners, 1, 0.01, 10, mask, 10, false, 0.04);
    if (!corners.empty()) {
      parameters.tracking_col = static_cast<int>(corners[0].x);
      parameters.tracking_row = static_cast<int>(corners[0].y);
    }
  }

  Sighting Init(const FrameView& v) override {
    Sighting s;
    s.where = {parameters.tracking_row, parameters.tracking_col};
    // Weight 1 takes the frame's pixels outright, so nothing of an earlier template survives. If
    // the capture is refused, the threshold is left alone and the sighting keeps its default
    // outcome.
    if (v.grey.empty() || CaptureTemplate(v.grey, s.where.row, s.where.col, 1.0) != 0) return s;
    trackingStep.errorThreshold = parameters.err_trash;
    s.outcome = Outcome::kFound;
    s.confidence = 1;
    return s;
  }

  Sighting Update(const FrameView& v, bool lost) override;

  WindowChange Resize(double factor) override {
    const unsigned wh = parameters.window_height, ww = parameters.window_width;
    const auto nw = static_cast<unsigned>(std::floor(ww * factor));
    const auto nh = static_cast<unsigned>(std::floor(wh * factor));
    // Refused before anything changes. Rounding down means a shrink and a grow need not cancel: 43
    // halves to 21, which doubles to 42.
    if (!WindowAllowed(nw, nh)) return WindowChange::kRefused;
    KeepCentre(ww, wh, nw, nh);
    ResizeTemplate(nw, nh);
    return WindowChange::kLost;
  }

  WindowChange SetWindow(unsigned width, unsigned height) override {
    const double factor = NearestWindowFactor(parameters.window_width, parameters.window_height, width, height);
    // Comparing with 1.0 exactly is sound because the factors are whole powers of two, and 1 is
    // the answer for no better size.
    return factor != 1.0 ? Resize(factor) : WindowChange::kRefused;
  }

  int Nudge(int dr, int dc) override { return NudgeTemplate(dr, dc); }
  void Rescale(double ratio) override { RescaleTemplate(ratio); }
  const cv::Mat& TemplateImage() const override { return trackerImages.templateImage; }
  ImagePoint DrawnOffset(unsigned /*ww*/, unsigned /*wh*/) const override { return {}; }
};

Sighting ExactMode::Update(const FrameView& v, bool lost) {
  TrackingStepState& s = trackingStep;
  const int W = v.W, H = v.H;
  const int ww = static_cast<int>(parameters.window_width), wh = static_cast<int>(parameters.window_height);
  ImagePoint pos{parameters.tracking_row, parameters.tracking_col};
  const PixelFocal f = PixelFocalOf(W, H, v.focalLength);
  // Where the last position lies in this frame if only the head has turned.
  const ImagePoint comp = WarpPoint(pos.row, pos.col, v.rotation, f.fx, f.fy, W, H);
  // The search compares the previous picture, with the template pasted at
  // the prediction, against this one; turned with the head, the previous
  // picture's background agrees with this frame's around the target too.
  WarpFrame(trackerImages.previousFrame, v.rotation, f.fx, f.fy);
  ImagePoint pred = comp;
  if (parameters.predict_type == 1) {
    const int skip = lost ? parameters.predict_lost_skip : parameters.predict_active_skip;
    const Shift shift = PredictShift(v.tNow, v.tPrev, skip, parameters.predict_length);
    pred.row += shift.row;
    pred.col += shift.col;
  }
  // Keeps the prediction between 1 and the frame size less the window: a 42-pixel window in 640
  // columns allows 1 to 598.
  if (pred.col <= 0) pred.col = 1;
  if (pred.col >= W - ww) pred.col = W - ww;
  if (pred.row <= 0) pred.row = 1;
  if (pred.row >= H - wh) pred.row = H - wh;
  // The search moves pos, while pred stays as the position to fall back on after a miss.
  pos = pred;
  SetMarker(targetTrack.compensatedMarker, comp);
  SetMarker(targetTrack.predictedMarker, pred);

  Sighting out;
  out.where = pos;
  if (v.grey.empty()) return out;
  // The template has to be turned before it is pasted, or the search would look for the target at
  // its old roll angle.
  RotateTemplate(-v.rollChange / 180 * 3.14);
  PasteTemplate(pos.row, pos.col);
  const double h = search(trackerImages.pastedFrame, v.grey, pos.row, pos.col, true);
  out.searched = true;
  out.searchError = h;
  out.threshold = s.errorThreshold;
  // How far below the acceptance threshold the error stayed.
  out.confidence = h < 0 || s.errorThreshold <= 0 ? 0 : std::clamp(1 - h / s.errorThreshold, 0.0, 1.0);
  if (h > s.errorThreshold || h < 0) {
    if (!lost) {
      pos = pred;
      // A miss while still tracking doubles the tolerance, from 10 to 20 for instance, so the next
      // frame is accepted more easily. Once lost it stays put, so a long loss cannot raise it
      // without end.
      s.errorThreshold *= 2;
    }
    out.outcome = Outcome::kMissed;
  } else {
    const double mean = AppendError(h);
    // Five errors or fewer are too short a history, so the configured threshold applies. From the
    // sixth on, a mean of 4 with a multiplier of 3 gives 12, unless the minimum is higher. Either
    // way an accepted match replaces a doubled threshold.
    if (s.errorCount > 5) {
      s.errorThreshold = std::max(mean * parameters.dyn_trash_mul, parameters.dyn_trash_min);
    } else {
      s.errorThreshold = parameters.err_trash;
    }
    // The capture is refused when the update area leaves the frame. The outcome is then kFailed,
    // and neither branch below writes the position.
    out.outcome = CaptureTemplate(v.grey, pos.row, pos.col, parameters.alpha) == 0 ? Outcome::kFound : Outcome::kFailed;
  }
  if (out.outcome == Outcome::kFound) {
    parameters.tracking_row = pos.row;
    parameters.tracking_col = pos.col;
    // Passing comp rather than the old position keeps the head's rotation out of the difference
    // between the two points.
    RecordDisplacement(v.tNow, pos.row, pos.col, comp.row, comp.col);
  } else if (out.outcome == Outcome::kMissed) {
    parameters.tracking_row = pred.row;
    parameters.tracking_col = pred.col;
  }
  out.where = pos;
  return out;
}

}  // namespace

// The pointer is plain and unlocked, so it must not be changed while an Update may be running.
void SetSearchFunction(SearchFunction replacement) { search = replacement ? replacement : &SearchTarget; }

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
