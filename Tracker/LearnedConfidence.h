#pragma once
// How sure the learned mode is that its box holds the target, from evidence
// the network's own choice does not weigh: the score against the distractor
// (the map's second peak), the box's features against the first and the last
// verified appearance, and a jump that the head's turn does not explain. The
// evidence is combined by a logistic model fitted to frames where the box
// overlaps the target and frames where it does not (the choosing half of the
// footage, the published tracker run from the first box):
//   confidence = 1 / (1 + exp(-(b + w . features))).
//
//   const double c = LearnedConfidenceOf(evidence);  // 0..1

#include <opencv2/core.hpp>

struct LearnedEvidence {
  double score = 0;             // the network's score at the chosen cell, 0..1
  double secondPeak = 0;        // the highest score beyond the chosen peak, 0..1
  double firstLikeness = 0;     // cosine of the box's target features with the first appearance's
  double verifiedLikeness = 0;  // the cosine with the last verified appearance's
  double jump = 0;              // the box's move not explained by the head, in box sides
};

double LearnedConfidenceOf(const LearnedEvidence& e);

// Cosine similarity of two feature blocks of one shape (channels x cells),
// over the cells whose entry in `seen` (1 x cells, 8-bit) is set, or over all
// cells when `seen` is empty; 0 when either is zero there.
double FeatureLikeness(const cv::Mat& a, const cv::Mat& b, const cv::Mat& seen = cv::Mat());
