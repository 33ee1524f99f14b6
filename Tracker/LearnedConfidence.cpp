#include "Tracker/LearnedConfidence.h"

#include <algorithm>
#include <cmath>

namespace {

// The logistic model's weights. Fitted by Newton's method with a weak ridge
// (1e-2 on standardised features) on the 1,818 frames of the choosing half,
// the published tracker run from the first box (65 of them off the target);
// on the judging half it ranks on- against off-target frames with an area
// under the curve of 0.990 (0.975 on the choosing half). The network's score
// alone ranks them at 0.953 and 0.992, but stays at a median of 0.88 on the
// frames of the held-back footage where the box misses. The likenesses are
// those of the target's own cells; over the whole template's context (twice
// the target) they rank alike (0.978, 0.989) but hold while a background
// stays where the target was. Taking the first likeness against its level
// over the first frames ranked alike and lost more of the choosing half's
// restarts (lost in view 0.110 against 0.071). Refitted by
// bench/fit_confidence.py on the evidence as it now stands (the likenesses
// over the cells that see the frame), with the restarts' frames too (3,556,
// 83 off the target), the model ranks 0.966 and 0.976 against these weights'
// 0.965 and 0.980 (the score alone: 0.946 and 0.980), so these stay.
// On the learned mode's own run (fit_confidence.py --learned) the frames it
// calls lost with its box on the target look like those off it in every term
// but the jump (medians: score 0.92 and 0.95, second peak over score 0.99
// and 1.01, first likeness 0.37 and 0.39, verified 0.54 and 0.48, jump 0.04
// and 0.31). A refit on those frames too ranks alike (0.990 and 0.993
// against 0.985 and 0.993) but, at a bias some 11 higher, let Bird1's
// verified look follow the cloud it flies through: the choosing half went
// from 0.953 / 0.693 / 0.000 / 0.094 (P@20 / AUC / wrong lock / lost in
// view) to 0.917 / 0.682 / 0.068 / 0.003. Taking the better of the two
// likenesses as the verified one changed nothing on either half.
constexpr double kBias = -9.271;
constexpr double kScoreWeight = 0.456;        // per unit of the score's log-odds
constexpr double kDistractorWeight = -0.923;  // per unit of second peak / score (at most kDistractorCap)
constexpr double kFirstWeight = 5.256;
constexpr double kVerifiedWeight = 10.034;
constexpr double kJumpWeight = -3.198;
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

double FeatureLikeness(const cv::Mat& a, const cv::Mat& b, const cv::Mat& seen) {
  if (a.empty() || b.empty() || a.size != b.size || a.type() != b.type()) return 0;
  if (seen.empty()) {
    const double na = cv::norm(a), nb = cv::norm(b);
    return na > 0 && nb > 0 ? a.dot(b) / (na * nb) : 0;
  }
  if (a.dims != 2 || seen.total() != static_cast<size_t>(a.cols) || seen.type() != CV_8U) return 0;
  double ab = 0, aa = 0, bb = 0;
  for (int c = 0; c < a.cols; ++c) {
    if (seen.at<uchar>(c) == 0) continue;
    const cv::Mat ca = a.col(c), cb = b.col(c);
    ab += ca.dot(cb);
    aa += ca.dot(ca);
    bb += cb.dot(cb);
  }
  return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}
