#include "Tracker/LearnedMode.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <opencv2/core.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/LearnedTracker.h"
#include "Tracker/SiameseNetwork.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"

namespace {

// The network's crops are padded with the frame's mean, so any frame the
// smallest box fits in can be tracked.
constexpr int kSmallestSide = static_cast<int>(kSiameseMinSide);

SiameseBox BoxOf(const TargetBox& at) {
  const cv::Rect r = at.Rect();
  return {r.x + (r.width - 1) / 2.0, r.y + (r.height - 1) / 2.0, static_cast<double>(r.width),
          static_cast<double>(r.height)};
}

// The live target for a box: its pixels, inside the frame.
TargetBox Live(const SiameseBox& b, int W, int H) {
  const int w = std::max(1, static_cast<int>(std::lround(b.w))), h = std::max(1, static_cast<int>(std::lround(b.h)));
  const cv::Rect r(static_cast<int>(std::lround(b.cx - (w - 1) / 2.0)),
                   static_cast<int>(std::lround(b.cy - (h - 1) / 2.0)), w, h);
  return FitIntoFrame(BoxOfRect(r), W, H);
}

// The head's turn between the two frames as a shift of the box's centre.
cv::Point2d HeadShift(const FrameView& v, const SiameseBox& b) {
  // Without a rotation the warp's truncation would only add a pixel of noise.
  if (v.rotation == IdentityMatrix()) return {0, 0};
  const PixelFocal f = PixelFocalOf(v.W, v.H, v.focalLength);
  const ImagePoint at{static_cast<int>(std::lround(b.cy)), static_cast<int>(std::lround(b.cx))};
  const ImagePoint comp = WarpPoint(at.row, at.col, v.rotation, f.fx, f.fy, v.W, v.H);
  return {static_cast<double>(comp.col - at.col), static_cast<double>(comp.row - at.row)};
}

class LearnedMode final : public TrackerMode {
 public:
  LearnedMode() : tracker_(net_, parameters.learned_reference != 0) {}

  int Kind() const override { return 2; }
  cv::Size SmallestFrame() const override { return {kSmallestSide, kSmallestSide}; }
  int Start(cv::Size frame) override {
    if (!readTried_) ReadNetwork();
    return StartTemplate(frame.width, frame.height);
  }
  void Stop() override { StopTemplate(); }
  cv::Point StartOfBox(const cv::Rect& box) const override {
    const TargetBox b = BoxOfRect(box);
    return {b.col, b.row};
  }
  TargetBox StartWindow(const std::optional<cv::Rect>& box, const TargetBox& configured,
                        cv::Size frame) const override {
    return BoxStartWindow(box, configured, frame);
  }
  // The window is taken as given, on the frame it was given for: the first
  // take reads the held frame and searches the next one at once.
  ImagePoint Pick(const cv::Mat& frame, ImagePoint start) override {
    frame.copyTo(held_);
    heldFrames_ = 0;
    return start;
  }
  // The held frame serves only a take on the frame after it. A take on any
  // later frame (tracking already started before the pick, then a re-target)
  // read the view of the process's start at the new window: it took the
  // background there for the target and searched the frame for it.
  void BeginFrame(const TargetBox& /*at*/) override {
    if (heldFrames_++ > 0) held_.release();
  }
  Sighting Init(const FrameView& v, const TargetBox& at) override;
  Sighting Update(const FrameView& v, const TargetBox& at, bool lost) override;
  Reshaped Resize(const TargetBox& at, double factor, cv::Size frame) override {
    return SetWindow(at, static_cast<unsigned>(std::floor(at.width * factor)),
                     static_cast<unsigned>(std::floor(at.height * factor)), frame);
  }
  // A size asked for outright says what the target is: taken again at it.
  Reshaped SetWindow(const TargetBox& at, unsigned nw, unsigned nh, cv::Size frame) override {
    if (nw < kSiameseMinSide || nh < kSiameseMinSide || static_cast<int64_t>(nw) > frame.width ||
        static_cast<int64_t>(nh) > frame.height)
      return {WindowChange::kRefused, at};
    return {WindowChange::kRetake, FitIntoFrame({at.row, at.col, nw, nh}, frame.width, frame.height)};
  }
  std::optional<TargetBox> Nudge(const TargetBox& /*at*/, int dr, int dc) override {
    if (size_.area() == 0) return std::nullopt;
    SiameseBox b = tracker_.Box();
    b.cx += dc;
    b.cy += dr;
    if (b.cx < 0 || b.cy < 0 || b.cx > size_.width - 1 || b.cy > size_.height - 1) return std::nullopt;
    tracker_.Move(b);
    return Live(b, size_.width, size_.height);
  }
  TargetBox Rescale(const TargetBox& at, double ratio, cv::Size frame) override {
    if (size_.area() == 0 || !(ratio > 0)) return at;
    SiameseBox b = tracker_.Box();
    // The box follows the zoom up to the frame's size.
    const double f = std::min({1 / ratio, frame.width / b.w, frame.height / b.h});
    if (std::min(b.w, b.h) * f < kSiameseMinSide) return at;
    b.w *= f;
    b.h *= f;
    tracker_.Move(b);
    return Live(b, frame.width, frame.height);
  }
  const cv::Mat& TemplateImage() const override { return tracker_.TemplateCrop(); }

 private:
  // Once, when the first frame size starts the mode (not when a tool makes a
  // mode only to ask it for its start geometry); a problem is named once.
  void ReadNetwork() {
    readTried_ = true;
    std::string problem;
    if (net_.Load(LearnedModelFolder(parameters.model_folder), &problem) == 0) return;
    const std::string text = "learned mode: " + problem + "; it takes no target";
    std::cerr << text << "\n";
    TRACE_MESSAGE(text.c_str());
  }
  Sighting Follow(const FrameView& v, bool lost);

  SiameseNetwork net_;
  LearnedTracker tracker_;
  cv::Mat held_;        // the first pick's frame, until the first take
  int heldFrames_ = 0;  // frames begun since the pick
  cv::Size size_;       // of the frames being tracked; empty before the first take
  bool readTried_ = false;
};

Sighting LearnedMode::Init(const FrameView& v, const TargetBox& given) {
  // A re-target point near the edge asks for a box partly beyond it.
  const TargetBox at = FitIntoFrame(given, v.W, v.H);
  Sighting s;
  s.box = at;
  s.where = at.Centre();
  size_ = {};
  if (!net_.Loaded() || v.colour.empty()) return s;
  const bool fromHeld = held_.size() == v.colour.size() && held_.type() == v.colour.type();
  const int taken = tracker_.Start(fromHeld ? held_ : v.colour, BoxOf(at));
  held_.release();
  if (taken != 0) return s;
  size_ = v.colour.size();
  if (fromHeld) return Follow(v, false);
  s.outcome = Outcome::kFound;
  s.confidence = 1;
  return s;
}

Sighting LearnedMode::Update(const FrameView& v, const TargetBox& at, bool lost) {
  Sighting s;
  s.box = FitIntoFrame(at, v.W, v.H);
  s.where = s.box.Centre();
  // A frame of another size, or none, ends the target: the step takes it again.
  if (size_.area() == 0 || v.colour.size() != size_) return s;
  return Follow(v, lost);
}

Sighting LearnedMode::Follow(const FrameView& v, bool lost) {
  const SiameseBox before = tracker_.Box();
  const cv::Point2d head = HeadShift(v, before);
  const LearnedSighting seen = lost ? tracker_.Search(v.colour, head) : tracker_.Follow(v.colour, head);
  Sighting s;
  const SiameseBox carried{before.cx + head.x, before.cy + head.y, before.w, before.h};
  const ImagePoint moved = Live(carried, v.W, v.H).Centre();
  s.markers = Markers{moved, moved};
  s.box = Live(seen.box, v.W, v.H);
  s.where = s.box.Centre();
  s.searched = true;
  s.confidence = seen.confidence;
  // As an error against a threshold, for the tools' logs.
  s.searchError = 1 - seen.confidence;
  s.threshold = 1 - (lost ? kFindConfidence : kTrackConfidence);
  s.outcome = seen.failed ? Outcome::kFailed : seen.found ? Outcome::kFound : Outcome::kMissed;
  return s;
}

}  // namespace

std::string LearnedModelFolder(const std::string& configured) {
  if (!configured.empty()) return configured;
  std::error_code error;
  if (std::filesystem::is_directory(ORBIVEX_INSTALLED_MODEL_DIR, error)) return ORBIVEX_INSTALLED_MODEL_DIR;
  return ORBIVEX_SOURCE_MODEL_DIR;
}

std::unique_ptr<TrackerMode> CreateLearnedMode() { return std::make_unique<LearnedMode>(); }
