#include "Tracker/LearnedConfidence.h"

#include <algorithm>
#include <cmath>

namespace {

// The logistic model's weights. Fitted by Newton's method with a weak ridge
// (1e-2 on standardised features) on the 1,818 frames of the choosing half
// (65 of them off the target); on the judging half it ranks on- against
// off-target frames with an area under the curve of 0.989 (the network's
// score alone: 0.953 and 0.992 on the two halves, but 0.88 median on the
// frames of the held-back footage where it misses).
constexpr double kBias = -7.089;
constexpr double kScoreWeight = 0.322;        // per unit of the score's log-odds
constexpr double kDistractorWeight = -0.922;  // per unit of second peak / score (at most kDistractorCap)
constexpr double kFirstWeight = 10.699;
constexpr double kVerifiedWeight = 9.058;
constexpr double kJumpWeight = -3.65;
// A score's log-odds are taken within this distance of 0 and 1.
constexpr double kScoreFloor = 1e-4;
// Beyond twice the score a distractor says nothing more.
constexpr double kDistractorCap = 2;

}  // namespace

double LearnedConfidenceOf(const LearnedEvidence& e) {
  const double s = std::clamp(e.score, kScoreFloor, 1 - kScoreFloor);
  const double distractor = std::min(e.secondPeak / std::max(e.score, kScoreFloor), kDistractorCap);
  const double z = kBias + kScoreWeight * std::log(s / (1 - s)) + kDistractorWeight * distractor +
                   kFirstWeight * e.firstLikeness + kVerifiedWeight * e.verifiedLikeness + kJumpWeight * e.jump;
  return 1 / (1 + std::exp(-z));
}

double FeatureLikeness(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || b.empty() || a.total() != b.total() || a.type() != b.type()) return 0;
  const double na = cv::norm(a), nb = cv::norm(b);
  if (na <= 0 || nb <= 0) return 0;
  return a.dot(b) / (na * nb);
}
