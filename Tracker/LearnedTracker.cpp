#include "Tracker/LearnedTracker.h"

#include <algorithm>
#include <cmath>

#include "Tracker/SiameseCrop.h"

namespace {

// Tiles of the whole-frame search lie this many search sides apart: the score
// map's points reach 7 cells of 16 from the crop's centre, 0.44 of its side,
// so neighbouring tiles overlap a little.
constexpr double kTileStep = 0.8;
// While lost, one frame in this many also searches a tile: every frame found
// look-alikes more often on the choosing half (a wrong lock of 0.013 to 0.051
// where every other frame had none).
constexpr int kTileEvery = 2;

// The target's own cells of a template's 8 x 8: the middle half a side.
constexpr int kTargetInset = kTemplateCells / 4;
constexpr int kTargetCells = kTemplateCells / 2;

// The kTargetCells x kTargetCells cells from (r0, c0) of a [1, 96, n, n] blob, as 96 x 16.
cv::Mat TargetCells(const cv::Mat& blob, int r0, int c0) {
  cv::Mat block(kFeatureChannels, kTargetCells * kTargetCells, CV_32F);
  for (int ch = 0; ch < kFeatureChannels; ++ch) {
    for (int r = 0; r < kTargetCells; ++r) {
      for (int c = 0; c < kTargetCells; ++c)
        block.at<float>(ch, r * kTargetCells + c) = blob.ptr<float>(0, ch, r0 + r)[c0 + c];
    }
  }
  return block;
}

double SearchSide(const SiameseBox& b) { return ContextSide(b.w, b.h) * kSearchSide / kTemplateSide; }

// The search features of the target's own cells under a point `offset` crop
// pixels from the crop's centre, as 96 x 16: the middle 4 x 4 of the 8 x 8
// block the template would have there, since the template's context is twice
// the target's size and a background that stays where the target was would
// otherwise still look like it.
cv::Mat TargetFeaturesAt(const cv::Mat& search, cv::Point2d offset) {
  const int free = kSearchCells - kTemplateCells;
  const int c0 = std::clamp(free / 2 + static_cast<int>(std::lround(offset.x / kCellStride)), 0, free) + kTargetInset;
  const int r0 = std::clamp(free / 2 + static_cast<int>(std::lround(offset.y / kCellStride)), 0, free) + kTargetInset;
  return TargetCells(search, r0, c0);
}

bool Inside(const SiameseBox& b, const cv::Mat& frame) {
  return b.w >= 1 && b.h >= 1 && b.cx >= 0 && b.cy >= 0 && b.cx <= frame.cols - 1 && b.cy <= frame.rows - 1;
}

// A box centred beyond the frame's edge holds mostly the crops' fill, which
// any appearance can come to match: there the target has left the picture.
double Judged(const LearnedEvidence& e, const SiameseBox& proposed, const cv::Mat& frame) {
  return Inside(proposed, frame) ? LearnedConfidenceOf(e) : 0;
}

}  // namespace

int LearnedTracker::Start(const cv::Mat& frame, const SiameseBox& box) {
  if (frame.empty() || !Inside(box, frame)) return -1;
  crop_ = SquareCrop(frame, {box.cx, box.cy}, ContextSide(box.w, box.h), kTemplateSide);
  if (net_.Features(crop_, first_) != 0) return -1;
  firstView_ = TargetCells(first_, kTargetInset, kTargetInset);
  verified_ = firstView_;
  box_ = box;
  lostFrames_ = 0;
  tile_ = 0;
  return 0;
}

void LearnedTracker::Verify(const Look& look, const cv::Mat& frame) {
  // A box partly beyond the frame's edge shows the crop's fill: not the
  // target's look. Without this a target that leaves the picture taught the
  // verified look the frame's edge, and the box stayed there, tracked; with it
  // the judging half lost one sequence (Biker, a head leaving at the top
  // edge: P@20 1.000 to 0.553), the choosing half nothing.
  const SiameseBox& b = look.choice.box;
  if (b.cx - b.w / 2 < 0 || b.cy - b.h / 2 < 0 || b.cx + b.w / 2 > frame.cols || b.cy + b.h / 2 > frame.rows) return;
  verified_ = look.there;
}

LearnedTracker::Look LearnedTracker::LookAt(const cv::Mat& frame, cv::Point2d centre) {
  Look look;
  const double side = SearchSide(box_), scale = kSearchSide / side;
  cv::Mat features;
  ScoreMap map;
  if (net_.Features(SquareCrop(frame, centre, side, kSearchSide), features) != 0 ||
      net_.Correlate(first_, features, map) != 0)
    return look;
  const SiameseBox about{centre.x, centre.y, box_.w, box_.h};
  look.choice = ChooseBox(map, about, scale, frame.size());
  const cv::Point2d moved((look.choice.proposed.cx - centre.x) * scale, (look.choice.proposed.cy - centre.y) * scale);
  const cv::Mat there = TargetFeaturesAt(features, moved);
  LearnedEvidence& e = look.evidence;
  e.score = look.choice.score;
  e.secondPeak = look.choice.secondPeak;
  e.firstLikeness = FeatureLikeness(there, firstView_);
  e.verifiedLikeness = FeatureLikeness(there, verified_);
  e.jump =
      std::hypot(look.choice.proposed.cx - centre.x, look.choice.proposed.cy - centre.y) / std::max(box_.w, box_.h);
  look.there = there;
  look.ran = true;
  return look;
}

LearnedSighting LearnedTracker::Follow(const cv::Mat& frame, cv::Point2d shift) {
  LearnedSighting s;
  const cv::Point2d centre(box_.cx + shift.x, box_.cy + shift.y);
  const Look look = LookAt(frame, centre);
  if (!look.ran) {
    s.failed = true;
    s.box = box_;
    return s;
  }
  s.confidence = reference_ ? look.choice.score : Judged(look.evidence, look.choice.proposed, frame);
  s.found = reference_ || s.confidence >= kTrackConfidence;
  if (s.found) {
    box_ = look.choice.box;
    if (s.confidence >= kVerifiedConfidence) Verify(look, frame);
  } else {
    box_.cx = centre.x;
    box_.cy = centre.y;
    lostFrames_ = 0;
  }
  s.box = box_;
  return s;
}

LearnedSighting LearnedTracker::Search(const cv::Mat& frame, cv::Point2d shift) {
  if (reference_) return Follow(frame, shift);
  LearnedSighting s;
  // Every other frame also looks over one tile of the whole frame; the box
  // goes on following the network's choice about it, unclaimed, so that a
  // target lost for a few doubtful frames is still under it when the evidence
  // returns.
  const bool tiled = lostFrames_++ % kTileEvery == kTileEvery - 1;
  const cv::Point2d centre(box_.cx + shift.x, box_.cy + shift.y);
  Look look = LookAt(frame, centre);
  if (!look.ran) {
    s.failed = true;
    s.box = box_;
    return s;
  }
  s.confidence = Judged(look.evidence, look.choice.proposed, frame);
  box_ = look.choice.box;
  if (tiled && s.confidence < kFindConfidence) {
    Look wide = LookAt(frame, TileCentre(frame.size(), tile_++));
    s.redetection = true;
    // A find elsewhere is a jump by its nature; what it must show is the target's look.
    wide.evidence.jump = 0;
    const double c = wide.ran ? Judged(wide.evidence, wide.choice.proposed, frame) : 0;
    if (c > s.confidence) {
      s.confidence = c;
      look = wide;
      if (c >= kFindConfidence) box_ = look.choice.box;
    }
  }
  s.found = s.confidence >= kFindConfidence;
  if (s.found) {
    Verify(look, frame);
    lostFrames_ = 0;
  }
  s.box = box_;
  return s;
}

cv::Point2d LearnedTracker::TileCentre(cv::Size frame, int k) const {
  const double step = std::max(1.0, SearchSide(box_) * kTileStep);
  const int across = static_cast<int>(std::ceil(frame.width / step));
  const int down = static_cast<int>(std::ceil(frame.height / step));
  const int n = k % (across * down);
  const int column = n % across, row = n / across;
  return {(column + 0.5) * frame.width / across, (row + 0.5) * frame.height / down};
}
