#include "Tracker/RobustModel.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "Tracker/NormalisedCorrelation.h"
#include "Tracker/RobustFeatures.h"

using namespace robust_tuning;

const SearchPlan kTrackSearch{kTrackPad, {kTrackSmaller, 1.0, kTrackLarger}, kTrackDistancePenalty};
const SearchPlan kFindSearch{kFindPad, {kFindSmaller, 1.0, kFindLarger}, 0, kFindDetail};

namespace {

cv::Point2d SubPixelPeak(const cv::Mat& r, cv::Point p) {
  double x = p.x, y = p.y;
  if (p.x > 0 && p.x < r.cols - 1)
    x += ParabolaPeak(r.at<float>(p.y, p.x - 1), r.at<float>(p.y, p.x), r.at<float>(p.y, p.x + 1));
  if (p.y > 0 && p.y < r.rows - 1)
    y += ParabolaPeak(r.at<float>(p.y - 1, p.x), r.at<float>(p.y, p.x), r.at<float>(p.y + 1, p.x));
  return {x, y};
}

// Lowers the response with the distance from its centre, in template sizes.
// Weights that favour the template's centre: a box holds background at its
// edges, which would otherwise pull the match along with the scene.
cv::Mat CentreWeights(int tw, int th, int channels) {
  cv::Mat w(th, tw, CV_32FC(channels));
  for (int y = 0; y < th; ++y) {
    const double dy = (y - (th - 1) / 2.0) / (kWeightSpread * th);
    for (int x = 0; x < tw; ++x) {
      const double dx = (x - (tw - 1) / 2.0) / (kWeightSpread * tw);
      const auto v = static_cast<float>(std::exp(-0.5 * (dx * dx + dy * dy)));
      for (int c = 0; c < channels; ++c) w.ptr<float>(y)[x * channels + c] = v;
    }
  }
  return w;
}

void PenaliseDistance(cv::Mat& r, double penalty, int tw, int th) {
  const double sx = std::max(1, tw), sy = std::max(1, th);
  for (int y = 0; y < r.rows; ++y) {
    const double dy = (y - (r.rows - 1) / 2.0) / sy;
    float* row = r.ptr<float>(y);
    for (int x = 0; x < r.cols; ++x) {
      const double dx = (x - (r.cols - 1) / 2.0) / sx;
      row[x] -= static_cast<float>(penalty * (1 - std::exp(-0.5 * (dx * dx + dy * dy))));
    }
  }
}

// One feature row per size or shape tried: the box scaled by
// kSizeStep^(i - kSizes / 2), or stretched across by kShapeStep^(i - kShapes / 2)
// at the same area, all sampled to sw x sh as the template is (more densely
// across than down where the box's shape has changed so).
std::vector<cv::Mat> BoxFeatures(const RobustModel& m, RobustPyramid& pyr, double cx, double cy, bool shapes) {
  const int n = shapes ? kShapes : kSizes;
  const double across = m.sw / m.box.w, down = across * m.ky / m.kx;
  std::vector<cv::Mat> columns;
  for (int i = 0; i < n; ++i) {
    const double t = std::pow(shapes ? kShapeStep : kSizeStep, i - n / 2);
    const double kx = shapes ? across / std::sqrt(t) : across / t, ky = shapes ? down * std::sqrt(t) : down / t;
    const std::vector<cv::Mat> f = CellFeatures(SamplePatch(pyr, cx, cy, kx, ky, m.sw, m.sh));
    cv::Mat column;
    cv::vconcat(f, column);
    columns.push_back(column.reshape(1, static_cast<int>(column.total())));
  }
  cv::Mat all;
  cv::hconcat(columns, all);  // one row per feature, one column per size
  std::vector<cv::Mat> rows;
  rows.reserve(all.rows);
  for (int r = 0; r < all.rows; ++r) rows.push_back(all.row(r));
  return rows;
}

// A template less its mean, weighted towards its centre, as every search correlates it.
cv::Mat CentreWeighted(const cv::Mat& templ, const cv::Mat& weights) {
  cv::Mat weighted;
  cv::subtract(templ, cv::mean(templ), weighted);
  return weighted.mul(weights);
}

// The first appearance's best correlation over its surroundings, leaving
// out every placement that overlaps the target.
double SurroundingLookAlike(const RobustModel& m, RobustPyramid& pyr) {
  const cv::Mat weighted = CentreWeighted(m.anchor, m.weights);
  const int sw = static_cast<int>(std::lround(m.tw * (1 + 2 * kDistractorPad)));
  const int sh = static_cast<int>(std::lround(m.th * (1 + 2 * kDistractorPad)));
  cv::Mat response;
  NormalisedCorrelation(SamplePatch(pyr, m.box.cx, m.box.cy, m.kx, m.ky, sw, sh), weighted, response);
  const double ox = (response.cols - 1) / 2.0, oy = (response.rows - 1) / 2.0;
  double level = -1;
  for (int y = 0; y < response.rows; ++y) {
    const float* row = response.ptr<float>(y);
    for (int x = 0; x < response.cols; ++x)
      if (std::abs(x - ox) >= m.tw || std::abs(y - oy) >= m.th) level = std::max(level, static_cast<double>(row[x]));
  }
  return level;
}

// The first appearance's best correlation elsewhere in the frame: a coarse
// search of the whole frame, the target left out, and its best places
// checked at full detail (a coarse correlation alone overrates small templates).
double FrameLookAlike(const RobustModel& m, RobustPyramid& pyr) {
  const int W = pyr.Level(0).cols, H = pyr.Level(0).rows;
  const double detail = std::min(kLookAlikeDetail, kLookAlikeSide / (std::max(W, H) * std::max(m.kx, m.ky)));
  const double kx = m.kx * detail, ky = m.ky * detail;
  const int tw = std::max(4, static_cast<int>(std::lround(m.tw * detail)));
  const int th = std::max(4, static_cast<int>(std::lround(m.th * detail)));
  cv::Mat weighted;
  cv::resize(CentreWeighted(m.anchor, m.weights), weighted, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
  const int sw = static_cast<int>(std::lround(W * kx)) + tw, sh = static_cast<int>(std::lround(H * ky)) + th;
  cv::Mat response;
  NormalisedCorrelation(SamplePatch(pyr, (W - 1) / 2.0, (H - 1) / 2.0, kx, ky, sw, sh), weighted, response);
  const cv::Rect all(0, 0, response.cols, response.rows);
  // Response (x, y) holds the template centred on frame ((x - cx) / kx, (y - cy) / ky) from the frame's centre.
  const double cx = (response.cols - 1) / 2.0, cy = (response.rows - 1) / 2.0;
  const auto leaveOut = [&](double x, double y) {
    response(cv::Rect(static_cast<int>(x) - tw + 1, static_cast<int>(y) - th + 1, 2 * tw - 1, 2 * th - 1) & all)
        .setTo(-1);
  };
  leaveOut(cx + (m.box.cx - (W - 1) / 2.0) * kx, cy + (m.box.cy - (H - 1) / 2.0) * ky);
  double level = -1;
  const SearchPlan near{kLookAlikeCheckPad, {1.0}, 0};
  for (int i = 0; i < kLookAlikes; ++i) {
    double peak = 0;
    cv::Point at;
    cv::minMaxLoc(response, nullptr, &peak, nullptr, &at);
    if (peak <= -1) break;
    const double fx = (at.x - cx) / kx + (W - 1) / 2.0, fy = (at.y - cy) / ky + (H - 1) / 2.0;
    level = std::max(level, MatchRobustModel(m, pyr, fx, fy, near, m.anchor).confidence);
    leaveOut(at.x, at.y);
  }
  return level;
}

void HoldToFirst(const RobustModel& m, RobustPyramid& pyr, RobustMatch& match) {
  SearchPlan around{kConfirmPad, {match.scale / kFirstSizeStep, match.scale, match.scale * kFirstSizeStep}, 0};
  around.stretch = match.stretch;
  RobustMatch first = MatchRobustModel(m, pyr, match.cx, match.cy, around, m.anchor);
  if (first.confidence < kFirstAgreement) return;
  first.stretch = match.stretch;
  // The shape a step either side, at the size found.
  SearchPlan shaped{kConfirmPad, {first.scale}, 0};
  for (const double t : {match.stretch / kFirstSizeStep, match.stretch * kFirstSizeStep}) {
    shaped.stretch = t;
    RobustMatch other = MatchRobustModel(m, pyr, match.cx, match.cy, shaped, m.anchor);
    other.stretch = t;
    if (other.confidence > first.confidence) first = other;
  }
  const double limit = 0.5 * kCellSide / m.fk;
  match.cx += kFirstPull * std::clamp(first.cx - match.cx, -limit, limit);
  match.cy += kFirstPull * std::clamp(first.cy - match.cy, -limit, limit);
  match.scale = first.scale;
  match.stretch = first.stretch;
}

// The filter's view in cells, 1 on the target's cells (the box, widened by
// kTargetMaskPad) and 0 on its surroundings.
cv::Mat TargetCells(const RobustModel& m) {
  const int cols = m.fw / kCellSide, rows = m.fh / kCellSide;
  const double halfWidth = m.box.w * (1 + 2 * kTargetMaskPad) * m.fk / kCellSide / 2;
  const double halfHeight = m.box.h * (1 + 2 * kTargetMaskPad) * m.fk / kCellSide / 2;
  cv::Mat mask(rows, cols, CV_32F);
  for (int y = 0; y < rows; ++y) {
    const bool rowInside = std::abs(y - (rows - 1) / 2.0) <= halfHeight;
    for (int x = 0; x < cols; ++x)
      mask.at<float>(y, x) = rowInside && std::abs(x - (cols - 1) / 2.0) <= halfWidth ? 1.0f : 0.0f;
  }
  return mask;
}

}  // namespace

void LoadRobustPyramid(RobustPyramid& pyr, const cv::Mat& frame) {
  int levels = 0;
  for (cv::Size s = frame.size(); std::min(s.width, s.height) >= kSmallestHalved; ++levels)
    s = cv::Size((s.width + 1) / 2, (s.height + 1) / 2);
  pyr.Reset(frame, cv::Size(), levels);
}

cv::Mat SamplePatch(RobustPyramid& pyr, double cx, double cy, double kx, double ky, int ow, int oh) {
  const double k = std::max(kx, ky);
  int level = 0;
  while (level < pyr.MaxLevel() && k * std::ldexp(1.0, level + 1) <= 1.0) ++level;
  const double unit = std::ldexp(1.0, level);
  const double ux = kx * unit, uy = ky * unit;
  const double lx = (cx + 0.5) / unit - 0.5, ly = (cy + 0.5) / unit - 0.5;
  const cv::Matx23d M(ux, 0, (ow - 1) / 2.0 - ux * lx, 0, uy, (oh - 1) / 2.0 - uy * ly);
  // The level's pixels the patch reads: its corners mapped back, the
  // interpolation's neighbours and a margin for the warp's rounding, the
  // repeated border's edge pixels where it reaches outside.
  const cv::Size size = pyr.Level(level).size();
  const double rx = (ow - 1) / (2 * ux) + kSampleMargin, ry = (oh - 1) / (2 * uy) + kSampleMargin;
  const auto within = [](double v, int length) { return std::clamp(static_cast<int>(std::floor(v)), 0, length - 1); };
  const int x0 = within(lx - rx, size.width), x1 = within(lx + rx + 1, size.width);
  const int y0 = within(ly - ry, size.height), y1 = within(ly + ry + 1, size.height);
  pyr.Ensure(level, cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1));
  cv::Mat patch, out;
  cv::warpAffine(pyr.Level(level), patch, M, cv::Size(ow, oh), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  patch.convertTo(out, CV_32F);
  return out;
}

RobustModel NewRobustModel(RobustPyramid& pyr, const RobustBox& box) {
  RobustModel m;
  m.box = box;
  m.box.w = std::max(box.w, kMinBoxSide);
  m.box.h = std::max(box.h, kMinBoxSide);
  m.kx = m.ky = std::min(kMaxUpsample, kFeatureSide / std::max(m.box.w, m.box.h));
  m.tw = std::max(4, static_cast<int>(std::lround(m.box.w * m.kx)));
  m.th = std::max(4, static_cast<int>(std::lround(m.box.h * m.ky)));
  m.templ = SamplePatch(pyr, m.box.cx, m.box.cy, m.kx, m.ky, m.tw, m.th);
  m.anchor = m.templ.clone();
  m.verified = m.templ.clone();
  m.weights = CentreWeights(m.tw, m.th, m.templ.channels());
  const double pw = m.box.w * (1 + 2 * kFilterPad), ph = m.box.h * (1 + 2 * kFilterPad);
  m.fk = std::min(kFilterUpsample, kFilterSide / std::sqrt(pw * ph));
  m.fw = std::max(4, static_cast<int>(std::lround(pw * m.fk / kCellSide))) * kCellSide;
  m.fh = std::max(4, static_cast<int>(std::lround(ph * m.fk / kCellSide))) * kCellSide;
  const double sigma = kFilterSpread * std::sqrt(m.box.w * m.box.h) * m.fk / kCellSide;
  m.filter = NewCorrelationFilter(CellFeatures(SamplePatch(pyr, m.box.cx, m.box.cy, m.fk, m.fk, m.fw, m.fh)), sigma,
                                  TargetCells(m));
  const double ks = std::sqrt(kSizeArea / (m.box.w * m.box.h));
  m.sw = std::max(2, static_cast<int>(std::lround(m.box.w * ks / kCellSide))) * kCellSide;
  m.sh = std::max(2, static_cast<int>(std::lround(m.box.h * ks / kCellSide))) * kCellSide;
  m.sizeFilter = NewCorrelationFilter(BoxFeatures(m, pyr, m.box.cx, m.box.cy, false), kSizeSpread);
  m.shapeFilter = NewCorrelationFilter(BoxFeatures(m, pyr, m.box.cx, m.box.cy, true), kSizeSpread);
  m.distractor = std::max(SurroundingLookAlike(m, pyr), FrameLookAlike(m, pyr));
  return m;
}

RobustMatch MatchRobustModel(const RobustModel& m, RobustPyramid& pyr, double px, double py, const SearchPlan& plan,
                             const cv::Mat& templ) {
  RobustMatch best;
  cv::Mat weighted = CentreWeighted(templ, m.weights);
  int tw = m.tw, th = m.th;
  if (plan.detail != 1.0) {
    tw = std::max(4, static_cast<int>(std::lround(tw * plan.detail)));
    th = std::max(4, static_cast<int>(std::lround(th * plan.detail)));
    cv::resize(weighted, weighted, cv::Size(tw, th), 0, 0, cv::INTER_AREA);
  }
  const double detail = static_cast<double>(tw) / m.tw;
  const int sw = static_cast<int>(std::lround(tw * (1 + 2 * plan.pad)));
  const int sh = static_cast<int>(std::lround(th * (1 + 2 * plan.pad)));
  cv::Mat response;
  for (const double s : plan.scales) {
    // A target s times bigger is sampled s times more coarsely, and one
    // stretched wider more coarsely across and more finely down.
    const double kx = m.kx * detail / (s * std::sqrt(plan.stretch)), ky = m.ky * detail * std::sqrt(plan.stretch) / s;
    const cv::Mat region = SamplePatch(pyr, px, py, kx, ky, sw, sh);
    NormalisedCorrelation(region, weighted, response);
    if (plan.distancePenalty > 0) PenaliseDistance(response, plan.distancePenalty, tw, th);
    double peak = 0;
    cv::Point at;
    cv::minMaxLoc(response, nullptr, &peak, nullptr, &at);
    const double score = peak * (s == 1.0 ? 1.0 : kScalePenalty);
    if (score <= best.score) continue;
    const cv::Point2d p = SubPixelPeak(response, at);
    best.score = score;
    best.confidence = peak;
    best.cx = px + (p.x + (tw - 1) / 2.0 - (sw - 1) / 2.0) / kx;
    best.cy = py + (p.y + (th - 1) / 2.0 - (sh - 1) / 2.0) / ky;
    best.scale = s;
  }
  return best;
}

RobustMatch FilterMatch(const RobustModel& m, RobustPyramid& pyr, double px, double py) {
  RobustMatch best;
  const FilterPeak p =
      FindFilterPeak(FilterResponse(m.filter, CellFeatures(SamplePatch(pyr, px, py, m.fk, m.fk, m.fw, m.fh))));
  best.cx = px + p.dx * kCellSide / m.fk;
  best.cy = py + p.dy * kCellSide / m.fk;
  best.peak = m.meanPeak > 0 ? p.value / m.meanPeak : 1;
  best.sharpness = m.meanSharpness > 0 ? p.sharpness / m.meanSharpness : 1;
  best.filterPeak = p.value;
  best.filterSharpness = p.sharpness;
  return best;
}

RobustMatch TrackRobustModel(const RobustModel& m, RobustPyramid& pyr, double px, double py) {
  RobustMatch best = FilterMatch(m, pyr, px, py);
  const FilterPeak size = FindFilterPeak(FilterResponse(m.sizeFilter, BoxFeatures(m, pyr, best.cx, best.cy, false)));
  best.scale = std::pow(kSizeStep, size.dx);
  const FilterPeak shape = FindFilterPeak(FilterResponse(m.shapeFilter, BoxFeatures(m, pyr, best.cx, best.cy, true)));
  best.stretch = std::pow(kShapeStep, shape.dx);

  const SearchPlan here{kConfirmPad, {best.scale}, 0};
  best.confidence = MatchRobustModel(m, pyr, best.cx, best.cy, here, m.templ).confidence;
  best.score = best.confidence;
  VerifyMatch(m, pyr, best);
  HoldToFirst(m, pyr, best);
  // Before any level, the template's own match at the take (1) is the level.
  best.likeness = m.levelFrames > 0 ? best.confidence / m.meanConfidence : best.confidence;
  return best;
}

void VerifyMatch(const RobustModel& m, RobustPyramid& pyr, RobustMatch& match) {
  const SearchPlan here{kConfirmPad, {match.scale}, 0};
  match.reference = std::max(MatchRobustModel(m, pyr, match.cx, match.cy, here, m.anchor).confidence,
                             MatchRobustModel(m, pyr, match.cx, match.cy, here, m.verified).confidence);
}

void UpdateRobustModel(RobustModel& m, RobustPyramid& pyr, const RobustMatch& match, bool learn, bool verified) {
  // The levels are the mean of the verified responses so far, then follow
  // them slowly. The first response after the take comes from a filter
  // learned on the frame before, and stands well above the target's usual
  // level: taken alone, it would mark the next frames' ordinary responses as a loss.
  if (match.filterPeak > 0 && (verified || m.levelFrames == 0)) {
    ++m.levelFrames;
    const double rate = std::max(kLevelRate, 1.0 / m.levelFrames);
    m.meanPeak += rate * (match.filterPeak - m.meanPeak);
    m.meanSharpness += rate * (match.filterSharpness - m.meanSharpness);
    m.meanConfidence += rate * (match.confidence - m.meanConfidence);
  }
  m.box.cx = match.cx;
  m.box.cy = match.cy;
  const double limit = std::max(pyr.Level(0).cols, pyr.Level(0).rows);
  if (match.scale != 1.0) {
    const double f = 1 + kSizeGain * (match.scale - 1);
    if (std::min(m.box.w, m.box.h) * f >= kMinBoxSide && std::max(m.box.w, m.box.h) * f <= limit) {
      m.box.w *= f;
      m.box.h *= f;
      m.kx /= f;
      m.ky /= f;
      m.fk /= f;
    }
  }
  // A change of shape keeps the area, so the filter's view keeps its scale.
  if (match.stretch != 1.0) {
    const double f = std::sqrt(1 + kSizeGain * (match.stretch - 1));
    const double w = m.box.w * f, h = m.box.h / f;
    if (std::min(w, h) >= kMinBoxSide && std::max(w, h) <= limit) {
      m.box.w = w;
      m.box.h = h;
      m.kx /= f;
      m.ky *= f;
    }
  }
  if (learn) {
    const cv::Mat now = SamplePatch(pyr, m.box.cx, m.box.cy, m.kx, m.ky, m.tw, m.th);
    cv::addWeighted(m.templ, 1 - kBlend, now, kBlend, 0, m.templ);
    if (verified) cv::addWeighted(m.verified, 1 - kVerifiedBlend, now, kVerifiedBlend, 0, m.verified);
    LearnCorrelationFilter(m.filter, CellFeatures(SamplePatch(pyr, m.box.cx, m.box.cy, m.fk, m.fk, m.fw, m.fh)),
                           kFilterRate);
    LearnCorrelationFilter(m.sizeFilter, BoxFeatures(m, pyr, m.box.cx, m.box.cy, false), kFilterRate);
    LearnCorrelationFilter(m.shapeFilter, BoxFeatures(m, pyr, m.box.cx, m.box.cy, true), kFilterRate);
  }
}

cv::Mat ReduceForSceneShift(const cv::Mat& grey) {
  cv::Mat small, out;
  cv::resize(grey, small, cv::Size(), kSceneScale, kSceneScale, cv::INTER_AREA);
  small.convertTo(out, CV_32F);
  return out;
}

cv::Point2d SceneShift(const cv::Mat& previousSmall, const cv::Mat& currentSmall, const cv::Mat& window) {
  double response = 0;
  const cv::Point2d shift = cv::phaseCorrelate(previousSmall, currentSmall, window, &response);
  if (!(response >= kSceneMinResponse)) return {0, 0};
  return shift / kSceneScale;
}
