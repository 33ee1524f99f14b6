#include "Tracker/LearnedTracker.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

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

// Where the look about the box does not hold the target, a second one this
// many times as wide (the target at this fraction of the network's trained
// size in the crop) sees a target that jumped beyond the first's reach: at a
// reversal of a target the head follows without telling the tracker its
// turn, the picture moves 50 to 70 px a frame, against about 35 px that one
// look reaches for a 32 px target. Only its choice's place is taken from it;
// a look at the network's own scale there judges it, as a find. In the
// closed loop at 10 deg/s without the head's turn (60 s, centring rms deg):
//   line 19.2, zigzag 19.0, random 22.2, each lost (the look alone)
//   zigzag held at 2.8, line lost (the wide look about the unmoved place:
//   the picture jumped as far again on the next frame)
//   line 4.8, zigzag 2.8, random 4.8, all held (about the last sure move,
//   and while lost only after a loss straight from a verified frame)
// and against it: the wide look also while lost after a doubtful frame took
// the background beside an occluder that crept over the target (the scene
// suite); the same condition on a tracked frame's wide look lost zigzag and
// random (a first jump kept doubtful, then a second one). The 5 deg/s circle
// stayed at 0.82. On the footage (P@20 / AUC / wrong lock / lost in view)
// the choosing half from the first box went from 0.954 / 0.694 / 0.000 /
// 0.095 to 0.952 / 0.693 / 0.000 / 0.094 (DragonBaby: 3 frames more beyond
// 20 px, 3 fewer lost) and from the restarts from 0.934 / 0.708 / 0.000 /
// 0.071 to 0.940 / 0.710 / 0.000 / 0.062; the judging half stayed 0.966 /
// 0.707 / 0.000 / 0.048 and 0.957 / 0.745 / 0.000 / 0.088. Other widths
// were not measured.
constexpr double kWideLook = 2;
// A freshly lost target is looked for with the wide look for this many frames
// (on those without a tile): one second at the closed loop's 8 frames a
// second, while it is still near where it was lost. Not varied.
constexpr int kWideLostFrames = 8;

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

// Where the target's own cells under a point `offset` crop pixels from the
// search crop's centre start (column, row) in the search features: the middle
// 4 x 4 of the 8 x 8 block the template would have there, since the
// template's context is twice the target's size and a background that stays
// where the target was would otherwise still look like it.
cv::Point TargetCellsAt(cv::Point2d offset) {
  const int free = kSearchCells - kTemplateCells;
  const int c0 = std::clamp(free / 2 + static_cast<int>(std::lround(offset.x / kCellStride)), 0, free) + kTargetInset;
  const int r0 = std::clamp(free / 2 + static_cast<int>(std::lround(offset.y / kCellStride)), 0, free) + kTargetInset;
  return {c0, r0};
}

// Which of the target cells from `at` see the frame (1 x 16, 8-bit): those
// whose point, (cell - 7.5) strides from the centre of a search crop about
// `centre` at `scale` crop pixels a frame pixel, lies inside it. A cell
// beyond the edge sees the crop's fill, which says nothing of the target.
cv::Mat SeenCells(cv::Point at, cv::Point2d centre, double scale, cv::Size frame) {
  cv::Mat seen(1, kTargetCells * kTargetCells, CV_8U);
  const double mid = (kSearchCells - 1) / 2.0;
  for (int r = 0; r < kTargetCells; ++r) {
    for (int c = 0; c < kTargetCells; ++c) {
      const double x = centre.x + (at.x + c - mid) * kCellStride / scale;
      const double y = centre.y + (at.y + r - mid) * kCellStride / scale;
      seen.at<uchar>(r * kTargetCells + c) = x >= 0 && y >= 0 && x < frame.width && y < frame.height ? 1 : 0;
    }
  }
  return seen;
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
  verified_ = firstView_.clone();
  box_ = box;
  lostFrames_ = 0;
  Lose({box.cx, box.cy});
  lastMove_ = {};
  sure_ = true;
  jumped_ = false;
  return 0;
}

void LearnedTracker::Verify(const Look& look) {
  const int seen = cv::countNonZero(look.seen);
  // A box cut by the frame's edge becomes the verified look only where the
  // first appearance alone vouches for it: a target leaving the picture
  // otherwise taught the verified look, a step at a time, the background it
  // left at the edge, and stayed tracked there. Refusing every cut box lost a
  // head that brushed the top edge instead (Biker, on the judging half: lost
  // in view 0.106 against 0.489); taking this check wherever the search crop
  // reads beyond the frame lost afresh starts near the edge (Bird1, car16_1).
  // Anchoring every verified look to the first appearance, against its
  // drift onto a background the target crosses (Bird1's cloud), lost the
  // choosing half (P@20 / AUC / wrong lock / lost in view from the first
  // box, the library run on the harness's frames and time-out, against
  // 0.953 / 0.693 / 0.000 / 0.094): verified only where the first appearance
  // alone gives 0.5, 0.953 / 0.694 / 0.004 / 0.125; only where the first
  // likeness reaches 0.3 or 0.4, lost in view 0.096 and 0.118 (at 0.2 no
  // frame changed); each cell only where like its first look by 0.3, the
  // judging half afresh lost 0.093 against 0.088. A running blend of each
  // cell in place of its replacement took a wrong lock (a quarter of the new
  // look: 0.003 afresh; half: 0.061).
  if (seen < look.seen.cols) {
    LearnedEvidence anchored = look.evidence;
    anchored.verifiedLikeness = anchored.firstLikeness;
    if (LearnedConfidenceOf(anchored) < kVerifiedConfidence) return;
  }
  // A cell beyond the edge shows the crop's fill, not the target: it keeps
  // its last verified look.
  for (int c = 0; c < verified_.cols; ++c) {
    if (look.seen.at<uchar>(c) != 0) look.there.col(c).copyTo(verified_.col(c));
  }
}

bool LearnedTracker::WideFind(const cv::Mat& frame, cv::Point2d centre, Look& look, double& confidence) {
  // It is looked for where the last sure move would take the target again:
  // at a reversal the picture goes on jumping until the head turns back.
  const cv::Point2d about = centre + lastMove_;
  cv::Mat features;
  BoxChoice wide;
  if (!Choose(frame, about, SearchSide(box_) * kWideLook, features, wide)) return false;
  Look there = LookAt(frame, {wide.proposed.cx, wide.proposed.cy});
  // A jump beyond the first look's reach is taken only as a find.
  const double c = there.ran ? Judged(there.evidence, there.choice.proposed, frame) : 0;
  if (c < kFindConfidence) return false;
  look = std::move(there);
  confidence = c;
  return true;
}

bool LearnedTracker::Choose(const cv::Mat& frame, cv::Point2d centre, double side, cv::Mat& features,
                            BoxChoice& choice) {
  ScoreMap map;
  if (net_.Features(SquareCrop(frame, centre, side, kSearchSide), features) != 0 ||
      net_.Correlate(first_, features, map) != 0)
    return false;
  choice = ChooseBox(map, {centre.x, centre.y, box_.w, box_.h}, kSearchSide / side, frame.size());
  return true;
}

LearnedTracker::Look LearnedTracker::LookAt(const cv::Mat& frame, cv::Point2d centre) {
  Look look;
  const double side = SearchSide(box_), scale = kSearchSide / side;
  cv::Mat features;
  if (!Choose(frame, centre, side, features, look.choice)) return look;
  const cv::Point2d moved((look.choice.proposed.cx - centre.x) * scale, (look.choice.proposed.cy - centre.y) * scale);
  const cv::Point at = TargetCellsAt(moved);
  const cv::Mat there = TargetCells(features, at.y, at.x);
  look.seen = SeenCells(at, centre, scale, frame.size());
  LearnedEvidence& e = look.evidence;
  e.score = look.choice.score;
  e.secondPeak = look.choice.secondPeak;
  e.firstLikeness = FeatureLikeness(there, firstView_, look.seen);
  e.verifiedLikeness = FeatureLikeness(there, verified_, look.seen);
  e.jump =
      std::hypot(look.choice.proposed.cx - centre.x, look.choice.proposed.cy - centre.y) / std::max(box_.w, box_.h);
  look.there = there;
  look.ran = true;
  return look;
}

LearnedSighting LearnedTracker::Follow(const cv::Mat& frame, cv::Point2d shift) {
  LearnedSighting s;
  const cv::Point2d centre(box_.cx + shift.x, box_.cy + shift.y);
  Look look = LookAt(frame, centre);
  if (!look.ran) {
    s.failed = true;
    s.box = box_;
    return s;
  }
  s.confidence = reference_ ? look.choice.score : Judged(look.evidence, look.choice.proposed, frame);
  if (!reference_ && s.confidence < kTrackConfidence) WideFind(frame, centre, look, s.confidence);
  s.evidence = look.evidence;
  s.found = reference_ || s.confidence >= kTrackConfidence;
  const bool sure = s.found && s.confidence >= kVerifiedConfidence;
  if (s.found) {
    box_ = look.choice.box;
    if (sure) Verify(look);
    lastMove_ = sure ? cv::Point2d(box_.cx, box_.cy) - centre : cv::Point2d();
  } else {
    box_.cx = centre.x;
    box_.cy = centre.y;
    lostFrames_ = 0;
    Lose(centre);
    jumped_ = sure_;
  }
  sure_ = sure;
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
  const bool fresh = lostFrames_ < kWideLostFrames;
  const bool tiled = lostFrames_++ % kTileEvery == kTileEvery - 1;
  lostAt_ += shift;
  const cv::Point2d centre(box_.cx + shift.x, box_.cy + shift.y);
  Look look = LookAt(frame, centre);
  if (!look.ran) {
    s.failed = true;
    s.box = box_;
    return s;
  }
  s.confidence = Judged(look.evidence, look.choice.proposed, frame);
  box_ = look.choice.box;
  // Only a target lost straight from a verified frame can have jumped: one
  // that grew doubtful first (an occluder creeping over it) was found by the
  // wider look on the background beside the occluder.
  if (jumped_ && fresh && !tiled && s.confidence < kFindConfidence && WideFind(frame, centre, look, s.confidence))
    box_ = look.choice.box;
  if (tiled && s.confidence < kFindConfidence) {
    Look wide = LookAt(frame, NextTile(frame.size()));
    // A find elsewhere is a jump by its nature; what it must show is the target's look.
    wide.evidence.jump = 0;
    const double c = wide.ran ? Judged(wide.evidence, wide.choice.proposed, frame) : 0;
    if (c > s.confidence) {
      s.confidence = c;
      look = wide;
      if (c >= kFindConfidence) box_ = look.choice.box;
    }
  }
  s.evidence = look.evidence;
  s.found = s.confidence >= kFindConfidence;
  if (s.found) {
    Verify(look);
    lostFrames_ = 0;
    sure_ = true;
  }
  s.box = box_;
  return s;
}

void LearnedTracker::Lose(cv::Point2d at) {
  lostAt_ = at;
  walked_ = {-1, -1};
}

cv::Point2d LearnedTracker::NextTile(cv::Size frame) {
  // The tiles spread evenly over the frame, spaced for the box's size as the
  // look's crop is. Spaced for the box at the loss instead, they lost the
  // occluder scene (the target at a corner of four tiles, read too unsure
  // on their rims), and looked at that size they lost car16_1's car, which
  // shrank to a sixth while lost (lost in view 0.203 to 0.370).
  const double step = std::max(1.0, SearchSide(box_) * kTileStep);
  const int across = static_cast<int>(std::ceil(frame.width / step));
  const int down = static_cast<int>(std::ceil(frame.height / step));
  // Rings outwards from the place of loss, where a lost target most often
  // still is: the next tile is the nearest one beyond the last one searched,
  // so that a grid that changed with the box's size goes on outwards (taken
  // in its own nearest-first order, it searched some tiles twice and the
  // near-corner scene's target a ring late); past the farthest, the walk
  // starts again from the place of loss. Against the walk in rows from the
  // frame's top-left corner, no figure on the footage changed (both halves,
  // first box and afresh), and the near-corner scene's target, never found
  // in the 20 frames after its jump, was found on the seventh tile.
  std::pair<double, int> next{std::numeric_limits<double>::infinity(), 0}, first = next;
  cv::Point2d nextAt, firstAt;
  for (int k = 0; k < across * down; ++k) {
    const int column = k % across, row = k / across;
    const cv::Point2d at((column + 0.5) * frame.width / across, (row + 0.5) * frame.height / down);
    const std::pair<double, int> ring{(at - lostAt_).dot(at - lostAt_), k};
    if (ring < first) {
      first = ring;
      firstAt = at;
    }
    if (ring > walked_ && ring < next) {
      next = ring;
      nextAt = at;
    }
  }
  const bool past = std::isinf(next.first);
  walked_ = past ? first : next;
  return past ? firstAt : nextAt;
}
