#include "Tracker/RobustTracker.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/RobustModel.h"
#include "Tracker/RobustTuning.h"

using namespace robust_tuning;

namespace {

ImagePoint TopLeft(const RobustBox& b) {
  return {static_cast<int>(std::lround(b.cy - (b.h - 1) / 2)), static_cast<int>(std::lround(b.cx - (b.w - 1) / 2))};
}

// The box in whole pixels: its rounded size about its rounded top-left corner.
TargetBox Pixels(const RobustBox& b) {
  const ImagePoint p = TopLeft(b);
  return BoxOfRect({p.col, p.row, static_cast<int>(std::max(1L, std::lround(b.w))),
                    static_cast<int>(std::max(1L, std::lround(b.h)))});
}

// The live window the box gives: inside the W x H frame, whatever the model's box does there.
TargetBox Live(const RobustBox& b, int W, int H) { return FitIntoFrame(Pixels(b), W, H); }

// The model's first box for the live target: about its centre, which stays in the frame.
RobustBox BoxOf(const TargetBox& at, int W, int H) {
  const cv::Rect r = at.Rect();
  const double ww = at.width, wh = at.height;
  return {std::clamp(r.x + (ww - 1) / 2, 0.0, W - 1.0), std::clamp(r.y + (wh - 1) / 2, 0.0, H - 1.0), ww, wh};
}

// The head's rotation between the two frames as a shift of the window, taken at its corner.
cv::Point2d HeadShift(const FrameView& v, ImagePoint pos) {
  // Without a rotation the warp's truncation would only add a pixel of noise.
  if (v.rotation == IdentityMatrix()) return {0, 0};
  const PixelFocal f = PixelFocalOf(v.W, v.H, v.focalLength);
  const ImagePoint comp = WarpPoint(pos.row, pos.col, v.rotation, f.fx, f.fy, v.W, v.H);
  return {static_cast<double>(comp.col - pos.col), static_cast<double>(comp.row - pos.row)};
}

// A reduced frame moved by `by` pixels, its edges repeated; no move leaves it as it is.
cv::Mat Shifted(const cv::Mat& small, cv::Point2d by) {
  if (by == cv::Point2d(0, 0)) return small;
  const cv::Matx23d move(1, 0, by.x, 0, 1, by.y);
  cv::Mat out;
  cv::warpAffine(small, out, move, small.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  return out;
}

// The one of two matches with the higher score (the first on a tie).
RobustMatch HigherScore(const RobustMatch& a, const RobustMatch& b) { return b.score > a.score ? b : a; }

// How much of a measure's level a value reaches, 0..1.
double ShareOfLevel(double value, double level) { return std::clamp(value / level, 0.0, 1.0); }

// How sure a match is that it holds the target: its template correlation,
// lowered where the filter's response falls below its running level (a flat
// or many-peaked response has lost the target) and where neither the first
// nor the verified appearance agrees.
double AbsoluteTrust(const RobustMatch& b) {
  double t = b.confidence;
  if (b.filterPeak > 0) t *= ShareOfLevel(b.peak, kPeakLevel) * ShareOfLevel(b.sharpness, kSharpnessLevel);
  return t * ShareOfLevel(b.reference, kReferenceLevel);
}

// How sure a tracked match is that it still holds the target: as
// AbsoluteTrust, but with the template's correlation taken against its own
// running level, as the filter's peak and sharpness are, so that a target
// that never matches its template closely (blurred, turning, flapping) is not
// lost for that alone. The absolute trust still decides what is verified.
double TrustAgainstLevels(const RobustMatch& b) {
  if (b.filterPeak <= 0) return AbsoluteTrust(b);
  return ShareOfLevel(b.likeness, kLikenessLevel) * ShareOfLevel(b.peak, kPeakLevel) *
         ShareOfLevel(b.sharpness, kSharpnessLevel) * ShareOfLevel(b.reference, kReferenceLevel);
}

// Outside the frame a patch holds only the frame's repeated edge, which can
// still match the template well: a match centred there finds nothing (the
// target has left the frame).
RobustMatch InFrame(RobustMatch match, int W, int H) {
  if (match.cx < 0 || match.cy < 0 || match.cx > W - 1 || match.cy > H - 1) match.confidence = match.score = -1;
  return match;
}

class RobustMode final : public TrackerMode {
 public:
  int Kind() const override { return 1; }
  // The scene shift's reduced frames need two pixels a side (a Hanning window
  // of one pixel is no window), and the box its least side.
  cv::Size SmallestFrame() const override { return {kSmallestSide, kSmallestSide}; }
  int Start(cv::Size frame) override { return StartTemplate(frame.width, frame.height); }
  void Stop() override { StopTemplate(); }
  cv::Point StartOfBox(const cv::Rect& box) const override {
    const TargetBox b = BoxOfRect(box);
    return {b.col, b.row};
  }
  TargetBox StartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured, cv::Size frame) const override;
  // The robust mode takes its window as given (a corner nearby would move the
  // whole box) and holds the frame: the first take of the model samples the
  // window there and searches the next frame at once, so a window given on
  // the first frame holds the target even when it has moved by the next.
  ImagePoint Pick(const cv::Mat& frame, ImagePoint start) override {
    frame.copyTo(held_);
    heldFrames_ = 0;
    return start;
  }
  // The held frame serves only a take on the frame after it: a re-target on
  // a later frame (tracking started before the pick) sampled the view of the
  // process's start at its new window.
  void BeginFrame(const TargetBox& /*at*/) override {
    if (heldFrames_++ > 0) held_.release();
  }
  Sighting Init(const FrameView& v, const TargetBox& at) override;
  Sighting Update(const FrameView& v, const TargetBox& at, bool lost) override;
  Reshaped Resize(const TargetBox& at, double factor, cv::Size frame) override {
    return SetWindow(at, static_cast<unsigned>(std::floor(at.width * factor)),
                     static_cast<unsigned>(std::floor(at.height * factor)), frame);
  }
  Reshaped SetWindow(const TargetBox& at, unsigned width, unsigned height, cv::Size frame) override;
  std::optional<TargetBox> Nudge(const TargetBox& at, int dr, int dc) override;
  TargetBox Rescale(const TargetBox& at, double ratio, cv::Size frame) override;
  const cv::Mat& TemplateImage() const override { return model_.templ; }

 private:
  // Reads this frame into the pyramid and the reduced frame; the scene's
  // shift since the last one, after the head's turn `head`.
  cv::Point2d LoadFrame(const FrameView& v, cv::Point2d head, bool measure);
  Sighting Search(const FrameView& v, bool lost, cv::Point2d head, cv::Point2d scene);
  // The tracked target's best match: the filter around the prediction and
  // the other motions' predictions, and the first appearance for a weak one.
  // carried: the box moved by the head's turn and the scene's shift (moved).
  RobustMatch SearchTracked(int W, int H, cv::Point2d moved, const RobustBox& carried, const RobustBox& predicted);
  // The lost target's one search of this frame.
  RobustMatch SearchLost(int W, int H, const RobustBox& predicted);
  // sure: how sure the match is (what it may learn from); trust: AbsoluteTrust (what it may verify).
  void Accept(const RobustMatch& match, cv::Point2d moved, bool fresh, double sure, double trust);
  // Whether the correlation filter, run where a lost target was found again,
  // answers there near its own running level.
  bool FilterAgrees(const RobustMatch& found);
  // One more region of the whole frame searched for the lost target.
  RobustMatch ScanNext(int W, int H);

  RobustModel model_;
  RobustPyramid pyramid_;  // this frame's
  cv::Mat previousSmall_;  // last frame reduced for the scene shift
  cv::Mat window_;         // Hanning window of the reduced frames
  cv::Point2d relative_;   // the target's own motion relative to the scene, pixels per frame
  cv::Point2d image_;      // the target's motion in the image, pixels per frame
  cv::Mat held_;           // the first pick's frame, for the next take of the model
  int heldFrames_ = 0;     // frames begun since the pick
  int scanned_ = 0;        // regions of the frame scanned while lost
  int lostFrames_ = 0;     // frames searched while lost
};

TargetBox RobustMode::StartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured,
                                  cv::Size frame) const {
  // The box as given, or the configured window about the start point, clipped to the frame.
  return BoxStartWindow(box, configured, frame);
}

cv::Point2d RobustMode::LoadFrame(const FrameView& v, cv::Point2d head, bool measure) {
  // Colour tells a target from its background far better than grey: the
  // model reads the colour frame handed over, when it matches the grey one.
  const bool useColour = v.colour.type() == CV_8UC3 && v.colour.size() == v.grey.size();
  LoadRobustPyramid(pyramid_, useColour ? v.colour : v.grey);
  // The grey frame's three channels are equal: one of them is the grey.
  cv::Mat grey;
  cv::extractChannel(v.grey, grey, 0);
  cv::Mat small = ReduceForSceneShift(grey);
  if (window_.size() != small.size()) cv::createHanningWindow(window_, small.size(), CV_32F);
  cv::Point2d scene(0, 0);
  // The head's turn comes from its rotation records; the scene shift then
  // measures only what they leave unexplained, so the turn is not counted twice.
  if (measure && previousSmall_.size() == small.size())
    scene = SceneShift(Shifted(previousSmall_, head * kSceneScale), small, window_);
  previousSmall_ = small;
  return scene;
}

Sighting RobustMode::Init(const FrameView& v, const TargetBox& at) {
  Sighting s;
  s.box = at;
  s.where = at.Centre();
  if (v.grey.empty()) return s;
  const bool fromHeld = held_.size() == v.grey.size() && held_.type() == v.grey.type();
  const RobustBox box = BoxOf(at, v.W, v.H);
  const ImagePoint pos{at.Rect().y, at.Rect().x};
  relative_ = image_ = cv::Point2d(0, 0);
  if (!fromHeld) {
    LoadFrame(v, {0, 0}, false);
    model_ = NewRobustModel(pyramid_, box);
    held_.release();
    s.outcome = Outcome::kFound;
    s.confidence = 1;
    s.box = Live(model_.box, v.W, v.H);
    s.where = s.box.Centre();
    return s;
  }
  // Taken from the first pick's frame: the target is searched for in this one at once.
  RobustPyramid held;
  LoadRobustPyramid(held, held_);
  model_ = NewRobustModel(held, box);
  cv::Mat heldGrey;
  cv::cvtColor(held_, heldGrey, cv::COLOR_BGR2GRAY);
  previousSmall_ = ReduceForSceneShift(heldGrey);
  held_.release();
  const cv::Point2d head = HeadShift(v, pos);
  const cv::Point2d scene = LoadFrame(v, head, true);
  return Search(v, false, head, scene);
}

Sighting RobustMode::Update(const FrameView& v, const TargetBox& at, bool lost) {
  const ImagePoint pos{at.Rect().y, at.Rect().x};
  if (v.grey.empty()) {
    Sighting s;
    s.box = at;
    s.where = at.Centre();
    return s;
  }
  const cv::Point2d head = HeadShift(v, pos);
  const cv::Point2d scene = LoadFrame(v, head, true);
  return Search(v, lost, head, scene);
}

Sighting RobustMode::Search(const FrameView& v, bool lost, cv::Point2d head, cv::Point2d scene) {
  const int W = v.W, H = v.H;
  RobustModel& m = model_;
  const cv::Point2d moved = head + scene;
  RobustBox carried = m.box;
  carried.cx += moved.x;
  carried.cy += moved.y;
  RobustBox predicted = m.box;
  predicted.cx = std::clamp(carried.cx + relative_.x, 0.0, W - 1.0);
  predicted.cy = std::clamp(carried.cy + relative_.y, 0.0, H - 1.0);
  Sighting s;
  s.markers = Markers{Pixels(carried).Centre(), Pixels(predicted).Centre()};
  s.searched = true;
  const RobustMatch best = lost ? SearchLost(W, H, predicted) : SearchTracked(W, H, moved, carried, predicted);
  const double trust = AbsoluteTrust(best);
  const double sure = lost ? trust : TrustAgainstLevels(best);
  const double needed = lost ? kFindConfidence : kLossConfidence;
  s.searchError = 1 - sure;
  s.threshold = 1 - needed;
  s.confidence = std::clamp(sure, 0.0, 1.0);
  // A target found again must also look like its first or its verified
  // appearance, more so than anything else the frame showed at the take, and
  // the correlation filter must find it there too: a patch that only looks
  // like the template is not the target the filter learned.
  const double refind = std::max(kRefindReference, m.distractor + kDistractorMargin);
  if (sure >= needed && (!lost || (best.reference >= refind && FilterAgrees(best)))) {
    Accept(best, moved, lost, sure, trust);
    s.outcome = Outcome::kFound;
  } else {
    m.box = predicted;
    if (!lost) relative_ = image_ = cv::Point2d(0, 0);
    s.outcome = Outcome::kMissed;
  }
  s.box = Live(m.box, W, H);
  s.where = s.box.Centre();
  return s;
}

RobustMatch RobustMode::SearchTracked(int W, int H, cv::Point2d moved, const RobustBox& carried,
                                      const RobustBox& predicted) {
  const RobustModel& m = model_;
  const double px = predicted.cx, py = predicted.cy;
  RobustMatch best = InFrame(TrackRobustModel(m, pyramid_, px, py), W, H);
  if (std::hypot(moved.x, moved.y) > kFollowedShare * std::max(m.box.w, m.box.h))
    best = HigherScore(best, InFrame(TrackRobustModel(m, pyramid_, m.box.cx + image_.x, m.box.cy + image_.y), W, H));
  // A target that stops or turns back lands against its own recent motion,
  // by twice that motion at a reversal: where it would be without that
  // motion is tried too, which halves the miss.
  if (std::hypot(relative_.x, relative_.y) > kFollowedShare * std::max(m.box.w, m.box.h)) {
    const double cx = std::clamp(carried.cx, 0.0, W - 1.0), cy = std::clamp(carried.cy, 0.0, H - 1.0);
    best = HigherScore(best, InFrame(TrackRobustModel(m, pyramid_, cx, cy), W, H));
  }
  // A weak match may give way to the first appearance's own search, but
  // only where that stands out from what the background can show of it:
  // a look-alike taken here would be learned and followed in silence.
  if (AbsoluteTrust(best) < kLossConfidence) {
    RobustMatch anchored = InFrame(MatchRobustModel(m, pyramid_, px, py, kTrackSearch, m.anchor), W, H);
    VerifyMatch(m, pyramid_, anchored);
    if (AbsoluteTrust(anchored) > AbsoluteTrust(best) && anchored.reference >= m.distractor + kDistractorMargin)
      best = anchored;
  }
  return best;
}

RobustMatch RobustMode::SearchLost(int W, int H, const RobustBox& predicted) {
  // One search a frame, so that a lost frame costs about what a tracked one
  // does: around the prediction with the running and the first appearance
  // in turn, and every other frame one more region of the whole frame.
  const int turn = lostFrames_++ % 4;
  if (turn % 2 == 1) return ScanNext(W, H);
  const RobustModel& m = model_;
  RobustMatch best = InFrame(
      MatchRobustModel(m, pyramid_, predicted.cx, predicted.cy, kFindSearch, turn == 0 ? m.templ : m.anchor), W, H);
  VerifyMatch(m, pyramid_, best);
  return best;
}

bool RobustMode::FilterAgrees(const RobustMatch& found) {
  const RobustMatch there = FilterMatch(model_, pyramid_, found.cx, found.cy);
  return ShareOfLevel(there.peak, kPeakLevel) * ShareOfLevel(there.sharpness, kSharpnessLevel) >= kRefindFilter;
}

RobustMatch RobustMode::ScanNext(int W, int H) {
  const RobustModel& m = model_;
  SearchPlan plan = kFindSearch;
  plan.detail = kScanDetail;
  plan.scales = {1.0};
  const double side = std::max(m.tw, m.th) * kScanDetail;
  plan.pad = std::max(kFindSearch.pad, (kScanSide / side - 1) / 2);
  // Region centres this far apart cover every place a match's centre can take.
  const double stepX = 2 * plan.pad * m.box.w, stepY = 2 * plan.pad * m.box.h;
  const int columns = std::max(1, static_cast<int>(std::ceil(W / stepX)));
  const int rows = std::max(1, static_cast<int>(std::ceil(H / stepY)));
  const int k = scanned_++ % (columns * rows);
  const int column = k % columns, row = k / columns;
  const double cx = (column + 0.5) * W / columns, cy = (row + 0.5) * H / rows;
  RobustMatch found = InFrame(MatchRobustModel(m, pyramid_, cx, cy, plan, m.anchor), W, H);
  VerifyMatch(m, pyramid_, found);
  return found;
}

void RobustMode::Accept(const RobustMatch& match, cv::Point2d moved, bool fresh, double sure, double trust) {
  if (!fresh) {
    const cv::Point2d step(match.cx - model_.box.cx, match.cy - model_.box.cy);
    relative_ = (1 - kMotionGain) * relative_ + kMotionGain * (step - moved);
    image_ = (1 - kMotionGain) * image_ + kMotionGain * step;
  }
  // Only a sure match teaches the model, so that it cannot learn the background.
  UpdateRobustModel(model_, pyramid_, match, sure >= kLearnConfidence, trust >= kVerifiedConfidence);
}

Reshaped RobustMode::SetWindow(const TargetBox& at, unsigned nw, unsigned nh, cv::Size frame) {
  if (nw < kMinBoxSide || nh < kMinBoxSide || static_cast<int64_t>(nw) > frame.width ||
      static_cast<int64_t>(nh) > frame.height)
    return {WindowChange::kRefused, at};
  // About the same centre, moved in where the larger window would leave the frame.
  return {WindowChange::kRetake, FitIntoFrame({at.row, at.col, nw, nh}, frame.width, frame.height)};
}

std::optional<TargetBox> RobustMode::Nudge(const TargetBox& /*at*/, int dr, int dc) {
  if (pyramid_.MaxLevel() < 0) return std::nullopt;
  RobustBox b = model_.box;
  b.cx += dc;
  b.cy += dr;
  const int W = pyramid_.Level(0).cols, H = pyramid_.Level(0).rows;
  if (b.cx - b.w / 2 < 0 || b.cy - b.h / 2 < 0 || b.cx + b.w / 2 > W || b.cy + b.h / 2 > H) return std::nullopt;
  model_ = NewRobustModel(pyramid_, b);
  return Live(model_.box, W, H);
}

TargetBox RobustMode::Rescale(const TargetBox& at, double ratio, cv::Size frame) {
  RobustModel& m = model_;
  if (m.templ.empty()) return at;
  // The box follows the zoom up to the frame's size: a target larger than
  // the picture cannot be boxed, whatever the zoom reports.
  const double f = std::min({1 / ratio, frame.width / m.box.w, frame.height / m.box.h});
  if (!(f > 0) || std::min(m.box.w, m.box.h) * f < kMinBoxSide) return at;
  m.box.w *= f;
  m.box.h *= f;
  m.kx /= f;
  m.ky /= f;
  m.fk /= f;  // the filter too sees the target at the size it learned
  return Live(m.box, frame.width, frame.height);
}

}  // namespace

std::unique_ptr<TrackerMode> CreateRobustMode() { return std::make_unique<RobustMode>(); }
