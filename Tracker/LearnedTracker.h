#pragma once
// The learned mode's tracker, without the tracking step's state: the network
// (Tracker/SiameseNetwork.h) follows the target's box from frame to frame as
// it was trained to, and the evidence of Tracker/LearnedConfidence.h decides
// whether the box still holds the target. While the target is lost, each
// frame runs one search crop: in turn about where it was lost (moved with the
// head) and over one tile of the whole frame at the target's scale, so that a
// target is found again wherever it shows, at the cost of one crop a frame;
// it counts as found only where the evidence verifies it.
//
// The reference form (reference = true) is the published tracker as its
// authors run it: every frame's box is taken, its confidence is the network's
// own score, and it never reports a loss.
//
//   LearnedTracker t(net, false);
//   t.Start(frame, box);
//   LearnedSighting s = t.Follow(next, headShift);  // tracking
//   LearnedSighting r = t.Search(later, headShift); // lost: found only when verified

#include <opencv2/core/mat.hpp>

#include "Tracker/LearnedConfidence.h"
#include "Tracker/SiameseChoice.h"
#include "Tracker/SiameseNetwork.h"

// Confidence from which a tracked box is kept as the target's (below it the
// target is lost), from which a box's features become the verified appearance
// the evidence compares with, and what a search while lost must reach to take
// the target again. Chosen on the choosing half of the footage, the published
// tracker's box choice beneath (P@20 / AUC / wrong lock / lost in view):
//   track 0.3, find 0.8, verified 0.9: 0.966 / 0.700 / 0.000 / 0.098
//   track 0.5 instead:                  0.953 / 0.694 / 0.000 / 0.105
//   track 0.2 or find 0.6: a wrong lock of 0.048 and 0.052 (a re-find on a look-alike)
//   find 0.9 or 0.95: as 0.8 but lost in view 0.099 and 0.103
//   verified 0.8 or 0.95: 0.956 / 0.693 and 0.956 / 0.694
// On the judging half: 0.968 / 0.706 / 0.000 / 0.036 (the published tracker:
// 0.946 / 0.689 / 0.028 / 0).
constexpr double kTrackConfidence = 0.3;
constexpr double kVerifiedConfidence = 0.9;
constexpr double kFindConfidence = 0.8;

// The template stays the first appearance, as published: an anchored blend
// with the last verified appearance lost on the choosing half (P@20 0.966 to
// 0.943 at a tenth of it, 0.913 at a quarter, 0.937 at half).

struct LearnedSighting {
  SiameseBox box;            // the box to publish: the target's, or where it was lost
  double confidence = 0;     // 0..1
  bool found = false;        // the box holds the target
  bool failed = false;       // the network could not run
  bool redetection = false;  // a search over a tile of the frame ran
};

class LearnedTracker {
 public:
  LearnedTracker(SiameseNetwork& net, bool reference) : net_(net), reference_(reference) {}
  // Takes the target's appearance in box; -1 when the network cannot run or
  // the box is not inside the frame.
  int Start(const cv::Mat& frame, const SiameseBox& box);
  // Finds the target about its box moved by `shift` (frame pixels, the head's turn).
  LearnedSighting Follow(const cv::Mat& frame, cv::Point2d shift);
  // One search while the target is lost; the box rides on `shift` until found.
  LearnedSighting Search(const cv::Mat& frame, cv::Point2d shift);
  const SiameseBox& Box() const { return box_; }

 private:
  struct Look {
    BoxChoice choice;
    LearnedEvidence evidence;
    cv::Mat there;  // the box's features, 96 x 64
    bool ran = false;
  };
  // One search crop about centre at the target's scale.
  Look LookAt(const cv::Mat& frame, cv::Point2d centre);
  cv::Point2d TileCentre(cv::Size frame, int k) const;

  SiameseNetwork& net_;
  bool reference_;
  SiameseBox box_;
  cv::Mat first_;      // the first appearance's features [1, 96, 8, 8]
  cv::Mat firstView_;  // the same as 96 x 64
  cv::Mat verified_;   // the last verified box's features, 96 x 64
  int lostFrames_ = 0;
  int tile_ = 0;
};
