#pragma once
// The learned mode's tracker, without the tracking step's state: the network
// (Tracker/SiameseNetwork.h) follows the target's box from frame to frame as
// it was trained to, and the evidence of Tracker/LearnedConfidence.h decides
// whether the box still holds the target; where it does not, a wider look
// where the last sure move leads takes a target that jumped beyond the
// search crop's reach, when verified as a find. While the target is lost, each
// frame runs the search crop about the box, which follows the network's
// choice unclaimed (moved with the head), in the first frames the wider look,
// and every other frame one more over a tile of the whole frame at the
// target's scale, the tiles in rings outwards from where the target was lost
// (moved with the head's turn since), so that the near field is searched
// first and the target is found again wherever it shows; it counts as found
// only where the evidence verifies it.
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
#include <utility>

#include "Tracker/LearnedConfidence.h"
#include "Tracker/SiameseChoice.h"
#include "Tracker/SiameseNetwork.h"

// Confidence from which a tracked box is kept as the target's (below it the
// target is lost), from which a box's features become the verified appearance
// the evidence compares with, and what a search while lost must reach to take
// the target again. Chosen on the choosing half of the footage (P@20 / AUC /
// wrong lock / lost in view, from the first box):
//   track 0.5, find 0.8, verified 0.8:  0.954 / 0.693 / 0.000 / 0.095
// and, measured with the evidence as it stood before the box had to lie in
// the frame to be verified, against it:
//   verified 0.9 or find 0.9:           0.951 / 0.692 / 0.000 / 0.104 and 0.111
//   verified 0.95:                      0.875 / 0.661 / 0.013 / 0.125
//   track 0.3 or 0.6 (verified 0.9):    0.943 and 0.941, lost in view 0.103 and 0.107
//   find 0.7: a wrong lock of 0.028 (a look-alike found instead)
// On the judging half: 0.912 / 0.667 / 0.000 / 0.095 (the published tracker:
// 0.946 / 0.689 / 0.028 / 0). With the likeness over the cells that see the
// frame and each cell's own verified look, the choosing half stays at 0.954 /
// 0.694 / 0.000 / 0.095 and the judging half takes 0.966 / 0.707 / 0.000 /
// 0.048; there track 0.4 gained the choosing half a little (lost in view
// 0.093) and the judging half nothing, track 0.6 lost both (0.086 with a
// wrong lock of 0.015, and 0.095), find 0.7 took a look-alike (wrong lock
// 0.055), find 0.9 lost the judging half (0.070), verified 0.9 the choosing
// half (0.104), and verified 0.7 changed nothing.
// Verified 0.6 (0.5 alike), with a look verified only where its likeness
// with the first appearance reaches 0.2 (without that, the verified look
// followed Bird1's cloud afresh: lost in view 0.452 to 0.824), gained both
// halves in the library run on the harness's frames and loss time-out, from
// the first box and afresh (Biker's lost in view 0.106 to 0):
//   choosing: 0.953 / 0.693 / 0.000 / 0.094 to 0.954 / 0.694 / 0.000 / 0.089,
//             0.940 / 0.710 / 0.000 / 0.062 to 0.939 / 0.710 / 0.000 / 0.061
//   judging:  0.966 / 0.707 / 0.000 / 0.048 to 0.966 / 0.706 / 0.000 / 0.034,
//             0.958 / 0.744 / 0.000 / 0.088 to 0.958 / 0.744 / 0.000 / 0.083
// but the verified look then learnt the edge of an occluder passing in front
// (the scene suite: a look half on it at 0.65, its likeness with the first
// 0.39, as high as a bird's own), and the box rode away with it, tracked.
constexpr double kTrackConfidence = 0.5;
constexpr double kVerifiedConfidence = 0.8;
constexpr double kFindConfidence = 0.8;

// The template stays the first appearance, as published: an anchored blend
// with the last verified appearance lost on the choosing half (P@20 0.966 to
// 0.943 at a tenth of it, 0.913 at a quarter, 0.937 at half).

struct LearnedSighting {
  SiameseBox box;            // the box to publish: the target's, or where it was lost
  double confidence = 0;     // 0..1
  LearnedEvidence evidence;  // what the confidence was judged on
  bool found = false;        // the box holds the target
  bool failed = false;       // the network could not run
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
  // The box moved or resized from outside (an operator's nudge, a zoom); the
  // appearance stays.
  void Move(const SiameseBox& box) { box_ = box; }
  // The crop the first appearance was taken from (kTemplateSide a side, BGR).
  const cv::Mat& TemplateCrop() const { return crop_; }

 private:
  struct Look {
    BoxChoice choice;
    LearnedEvidence evidence;
    cv::Mat there;  // the features of the box's target cells, 96 x 16
    cv::Mat seen;   // which of them see the frame, 1 x 16
    bool ran = false;
  };
  // The network's box choice over a search crop of `side` frame pixels about
  // centre, with the crop's features; false when the network cannot run.
  bool Choose(const cv::Mat& frame, cv::Point2d centre, double side, cv::Mat& features, BoxChoice& choice);
  // One search crop about centre at the target's scale.
  Look LookAt(const cv::Mat& frame, cv::Point2d centre);
  // A look about centre over a wider crop, judged by a look at the target's
  // scale where it chose; taken into look and confidence only as a find.
  bool WideFind(const cv::Mat& frame, cv::Point2d centre, Look& look, double& confidence);
  // The whole-frame search starts again about `at`, where the target was lost.
  void Lose(cv::Point2d at);
  // The centre of the whole-frame search's next tile: rings outwards from the
  // place of loss until the frame is covered, then again.
  cv::Point2d NextTile(cv::Size frame);
  // A look verified as the target's: its features are the appearance to compare with.
  void Verify(const Look& look);

  SiameseNetwork& net_;
  bool reference_;
  SiameseBox box_;
  cv::Mat crop_;       // the first appearance
  cv::Mat first_;      // its features [1, 96, 8, 8]
  cv::Mat firstView_;  // its target cells, 96 x 16
  cv::Mat verified_;   // each target cell's last verified look, 96 x 16
  // The box's own move in the last verified frame, beyond the head's turn;
  // kept through a loss.
  cv::Point2d lastMove_;
  bool sure_ = false;    // the last frame's box was verified
  bool jumped_ = false;  // the target was lost straight from a verified frame
  int lostFrames_ = 0;
  cv::Point2d lostAt_;  // where the target was lost, moved with the head's turn since
  // How far out from there the last tile searched lay (squared distance, and
  // its place in the grid for tiles as far out); {-1, -1} before the first.
  std::pair<double, int> walked_{-1, -1};
};
