#include "Tracker/RobustModel.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

const SearchPlan kTrackSearch{1.0, {0.93, 1.0, 1.075}, 0.5};
const SearchPlan kFindSearch{4.0, {0.8, 1.0, 1.25}, 0, 0.5};

namespace {

// A size change must beat the unchanged size by this factor to be taken.
constexpr double kScalePenalty = 0.995;
// Share of a measured size change taken per frame.
constexpr double kSizeGain = 0.7;
// Below this confidence the appearance is not blended in; the blend weight.
constexpr double kUpdateConfidence = 0.5;
constexpr double kBlend = 0.2;
// Spread of the centre weighting, in template sizes.
constexpr double kWeightSpread = 0.5;
// A weaker scene-shift peak than this is taken as no shift.
constexpr double kSceneMinResponse = 0.05;

// Offset of the vertex of the parabola through a, b, c from b's position.
double ParabolaPeak(float a, float b, float c) {
  const double d = static_cast<double>(a) - 2.0 * b + c;
  return d < 0 ? 0.5 * (a - c) / d : 0.0;
}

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

}  // namespace

cv::Mat SamplePatch(RobustPyramid& pyr, double cx, double cy, double k, int ow, int oh) {
  size_t level = 0;
  while (k * std::ldexp(1.0, static_cast<int>(level) + 1) <= 1.0) {
    if (level + 1 == pyr.size()) {
      if (std::min(pyr.back().rows, pyr.back().cols) < 64) break;
      cv::Mat half;
      cv::pyrDown(pyr.back(), half);
      pyr.push_back(half);
    }
    ++level;
  }
  const double unit = std::ldexp(1.0, static_cast<int>(level));
  const double kk = k * unit;
  const double lx = (cx + 0.5) / unit - 0.5, ly = (cy + 0.5) / unit - 0.5;
  const cv::Matx23d M(kk, 0, (ow - 1) / 2.0 - kk * lx, 0, kk, (oh - 1) / 2.0 - kk * ly);
  cv::Mat patch, out;
  cv::warpAffine(pyr[level], patch, M, cv::Size(ow, oh), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  patch.convertTo(out, CV_32F);
  return out;
}

RobustModel NewRobustModel(RobustPyramid& pyr, const RobustBox& box) {
  RobustModel m;
  m.box = box;
  m.box.w = std::max(box.w, kMinBoxSide);
  m.box.h = std::max(box.h, kMinBoxSide);
  m.k = std::min(kMaxUpsample, kFeatureSide / std::max(m.box.w, m.box.h));
  m.tw = std::max(4, static_cast<int>(std::lround(m.box.w * m.k)));
  m.th = std::max(4, static_cast<int>(std::lround(m.box.h * m.k)));
  m.templ = SamplePatch(pyr, m.box.cx, m.box.cy, m.k, m.tw, m.th);
  m.anchor = m.templ.clone();
  m.weights = CentreWeights(m.tw, m.th, m.templ.channels());
  return m;
}

RobustMatch MatchRobustModel(const RobustModel& m, RobustPyramid& pyr, double px, double py, const SearchPlan& plan,
                             const cv::Mat& templ) {
  RobustMatch best;
  // Centre weighting: the template less its mean, times the weights.
  cv::Mat weighted;
  cv::subtract(templ, cv::mean(templ), weighted);
  weighted = weighted.mul(m.weights);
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
    const double k = m.k * detail / s;  // a target s times bigger is sampled s times more coarsely
    const cv::Mat region = SamplePatch(pyr, px, py, k, sw, sh);
    cv::matchTemplate(region, weighted, response, cv::TM_CCOEFF_NORMED);
    if (plan.distancePenalty > 0) PenaliseDistance(response, plan.distancePenalty, tw, th);
    double peak = 0;
    cv::Point at;
    cv::minMaxLoc(response, nullptr, &peak, nullptr, &at);
    const double score = peak * (s == 1.0 ? 1.0 : kScalePenalty);
    if (score <= best.score) continue;
    const cv::Point2d p = SubPixelPeak(response, at);
    best.score = score;
    best.confidence = peak;
    best.cx = px + (p.x + (tw - 1) / 2.0 - (sw - 1) / 2.0) / k;
    best.cy = py + (p.y + (th - 1) / 2.0 - (sh - 1) / 2.0) / k;
    best.scale = s;
  }
  return best;
}

void UpdateRobustModel(RobustModel& m, RobustPyramid& pyr, const RobustMatch& match) {
  m.box.cx = match.cx;
  m.box.cy = match.cy;
  if (match.scale != 1.0) {
    const double f = 1 + kSizeGain * (match.scale - 1);
    const double limit = std::max(pyr[0].cols, pyr[0].rows);
    if (std::min(m.box.w, m.box.h) * f >= kMinBoxSide && std::max(m.box.w, m.box.h) * f <= limit) {
      m.box.w *= f;
      m.box.h *= f;
      m.k /= f;
    }
  }
  if (match.confidence >= kUpdateConfidence) {
    const cv::Mat now = SamplePatch(pyr, m.box.cx, m.box.cy, m.k, m.tw, m.th);
    cv::addWeighted(m.templ, 1 - kBlend, now, kBlend, 0, m.templ);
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
