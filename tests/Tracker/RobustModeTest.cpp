// The robust mode (tracker_mode = 1) through the tracking step the thread
// runs, on scenes made for each of its behaviours: a target that leaves the
// frame and comes back, one that turns back at once, one that doubles in
// size, a pan of 40 pixels a frame, a target hidden for two seconds and one
// that stays gone; and the operator's grow, shrink and nudge commands on its
// window.
#include <gtest/gtest.h>

#include <functional>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Tracker/Acquisition.h"
#include "Tracker/AppearanceTemplate.h"
#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "support/FakeClock.h"
#include "support/FrameHandOver.h"
#include "video/FrameBuffers.h"

namespace {

constexpr int W = 640, H = 360;
constexpr int kFrameMs = 100;

// One frame of a scene: where the camera looks on the wide background, the
// target's box in the frame (empty when it is hidden) and the state the
// tracker must publish (-1: not checked, the frames of a change).
struct Shot {
  int pan = 0;
  cv::Rect2d box;
  int state = -1;
};

struct Scene {
  const char* name;
  int frames;
  std::function<Shot(int k)> shot;  // k = 0 is the first frame, where tracking starts
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

cv::Rect2d Square(double cx, double cy, double side) { return {cx - side / 2, cy - side / 2, side, side}; }

// Hidden from frame `from` for `count` frames.
bool Hidden(int k, int from, int count) { return k >= from && k < from + count; }

const Scene kScenes[] = {
    // Right 12 px a frame; out of the frame on frames 20 to 27, back at the
    // same edge from frame 28 on, moving left.
    {"LeavesTheFrameAndComesBack", 45,
     [](int k) {
       const double cx = k < 24 ? 400 + 12 * k : 400 + 12 * 23 - 12 * (k - 23);
       Shot s{0, Square(cx, 180, 40)};
       if (cx + 20 > W) s.box = cv::Rect2d();
       if (s.box.empty()) {
         s.state = k >= 21 ? kLost : -1;
       } else if (k < 18 || k > 31) {
         s.state = kTracking;
       }
       return s;
     }},
    // Right 25 px a frame, then at once left as fast: the target lands 50 px
    // against its own recent motion, beyond the search around that prediction.
    {"TurnsBackAtOnce", 24,
     [](int k) {
       const double cx = k < 12 ? 220 + 25 * k : 220 + 25 * 11 - 25 * (k - 11);
       return Shot{0, Square(cx, 180, 40), kTracking};
     }},
    // 40 to 80 px over 20 frames (3.5 % a frame), then steady.
    {"DoublesInSize", 30,
     [](int k) {
       return Shot{0, Square(320 + 2 * k, 180, 40 * std::pow(2.0, std::min(k, 20) / 20.0)), kTracking};
     }},
    // The camera pans 40 px a frame; the target stands still on the ground,
    // so it crosses the frame with the background.
    {"PanOf40PixelsAFrame", 13,
     [](int k) {
       return Shot{40 * k, Square(580 - 40 * k, 180, 40), kTracking};
     }},
    // Still target, hidden from frame 10 for 20 frames (2 s), well within the
    // loss time-out: lost while hidden, found again when it shows.
    {"HiddenForTwoSeconds", 40,
     [](int k) {
       Shot s{0, Square(300 + 2 * k, 200, 40), kTracking};
       if (Hidden(k, 10, 20)) s = Shot{0, cv::Rect2d(), k > 10 ? kLost : -1};
       if (k == 30) s.state = -1;
       return s;
     }},
    // Gone for good: lost, then stopped once the loss time-out (3 s) passes.
    {"GoneForLonger", 45,
     [](int k) {
       if (k < 10) return Shot{0, Square(300, 200, 40), kTracking};
       if (k == 10) return Shot{};
       // Stopped once more than 3000 ms passed since the loss, published a frame later.
       return Shot{0, cv::Rect2d(), k <= 40 ? kLost : k >= 43 ? kStopped : -1};
     }},
};

class RobustModeTest : public ::testing::TestWithParam<Scene> {
 protected:
  void SetUp() override {
    ResetParameters();
    parameters.tracker_mode = 1;
    commands = TrackerCommands{};
    trackingStep = TrackingStepState{};
    targetTrack.state = kIdle;
    fakeNow = 5000;
    SetTickSource(&FakeTick);
    // A wide smooth background for the pans, and a target of its own shapes
    // and edges in warmer colours (a target of pixel noise would have no
    // shape, which real targets do).
    cv::Mat coarse(H / 12, 3 * W / 12, CV_8UC3);
    cv::RNG(3).fill(coarse, cv::RNG::UNIFORM, 40, 200);
    cv::resize(coarse, background_, cv::Size(3 * W, H), 0, 0, cv::INTER_CUBIC);
    target_.create(40, 40, CV_8UC3);
    target_.setTo(cv::Scalar(40, 60, 200));
    cv::rectangle(target_, cv::Rect(4, 4, 14, 22), cv::Scalar(20, 200, 240), cv::FILLED);
    cv::circle(target_, cv::Point(27, 13), 8, cv::Scalar(200, 40, 30), cv::FILLED);
    cv::line(target_, cv::Point(6, 34), cv::Point(35, 24), cv::Scalar(250, 250, 250), 3);
    cv::rectangle(target_, cv::Rect(24, 30, 10, 7), cv::Scalar(10, 10, 10), cv::FILLED);
    cv::GaussianBlur(target_, target_, cv::Size(3, 3), 0);
    StartTemplate(W, H);
  }
  void TearDown() override {
    StopTemplate();
    frameBuffers.trackerInput.release();
    SetTickSource(nullptr);
  }

  // Renders the shot and runs one tracking step on it, as the tracking thread does.
  void Track(const Shot& s) {
    cv::Mat frame = background_(cv::Rect(s.pan, 0, W, H)).clone();
    if (!s.box.empty()) {
      cv::Mat scaled;
      const cv::Rect box(cvRound(s.box.x), cvRound(s.box.y), cvRound(s.box.width), cvRound(s.box.height));
      cv::resize(target_, scaled, box.size(), 0, 0, cv::INTER_LINEAR);
      const cv::Rect inside = box & cv::Rect(0, 0, W, H);
      scaled(cv::Rect(inside.tl() - box.tl(), inside.size())).copyTo(frame(inside));
    }
    frameBuffers.trackerInput = frame;
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, trackerImages.currentFrame, cv::COLOR_GRAY2BGR);
    HandOverOnFakeClock(kFrameMs);
    TrackFrame(W, H);
  }
  void StartOn(const cv::Rect2d& box) {
    parameters.tracking_col = cvRound(box.x);
    parameters.tracking_row = cvRound(box.y);
    parameters.window_width = cvRound(box.width);
    parameters.window_height = cvRound(box.height);
    StartTracking();
  }
  // The published window: centre and size.
  cv::Rect2d Window() {
    std::lock_guard lock(reportLock);
    const PublishedTrack& p = targetTrack.published;
    return {static_cast<double>(p.col), static_cast<double>(p.row), static_cast<double>(p.windowWidth),
            static_cast<double>(p.windowHeight)};
  }
  int State() {
    std::lock_guard lock(reportLock);
    return targetTrack.published.state;
  }

  cv::Mat background_, target_;
};

cv::Point2d Centre(const cv::Rect2d& r) { return {r.x + (r.width - 1) / 2, r.y + (r.height - 1) / 2}; }

TEST_P(RobustModeTest, FollowsTheScene) {
  const Scene& scene = GetParam();
  const Shot first = scene.shot(0);
  StartOn(first.box);
  for (int k = 0; k < scene.frames; ++k) {
    const Shot s = scene.shot(k);
    Track(s);
    if (s.state >= 0) {
      EXPECT_EQ(State(), s.state) << "frame " << k;
    }
    if (s.state != kTracking) continue;
    // Within a few pixels of the target's centre, and the window of its size.
    const cv::Rect2d w = Window();
    EXPECT_LE(cv::norm(Centre(w) - Centre(s.box)), 4) << "frame " << k;
    EXPECT_NEAR(w.width / s.box.width, 1, 0.15) << "frame " << k;
    EXPECT_NEAR(w.height / s.box.height, 1, 0.15) << "frame " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, RobustModeTest, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

class RobustCommandTest : public RobustModeTest {};

// Grow, shrink and a size request set the window about its centre and take the
// target again at that size; a nudge moves it; the mode's window has no 60-pixel bound.
TEST_F(RobustCommandTest, GrowShrinkSizeAndNudgeSetTheWindow) {
  const Shot still{0, Square(320, 180, 40)};
  StartOn(still.box);
  Track(still);
  Track(still);
  ASSERT_EQ(State(), kTracking);
  const cv::Point2d centre = Centre(Window());

  GrowWindowLevel(true);
  Track(still);
  EXPECT_EQ(Window().size(), cv::Size2d(80, 80));
  EXPECT_LE(cv::norm(Centre(Window()) - centre), 1);
  Track(still);
  EXPECT_EQ(State(), kTracking);
  EXPECT_EQ(Window().size(), cv::Size2d(80, 80));

  ShrinkWindowLevel(true);
  Track(still);
  Track(still);
  EXPECT_EQ(State(), kTracking);
  EXPECT_EQ(Window().size(), cv::Size2d(40, 40));
  EXPECT_LE(cv::norm(Centre(Window()) - centre), 1);

  // A size asked for outright (a dragged rectangle) is taken as it is, not as a power of two.
  SetWindowSize(60, 44);
  Track(still);
  Track(still);
  EXPECT_EQ(State(), kTracking);
  EXPECT_EQ(Window().size(), cv::Size2d(60, 44));
  EXPECT_LE(cv::norm(Centre(Window()) - centre), 1);
  SetWindowSize(40, 40);
  Track(still);
  Track(still);

  // A column rate of 40 for a second moves the window about 20 px right, and
  // the tracker keeps the spot it was moved to.
  for (int k = 0; k < 10; ++k) {
    SetWindowRates(40, 0);
    Track(still);
  }
  EXPECT_EQ(State(), kTracking);
  EXPECT_NEAR(Centre(Window()).x - centre.x, 20, 3);
  EXPECT_NEAR(Centre(Window()).y, centre.y, 1);
}

// The first pick keeps the window as given (no corner search moves it) and
// takes the target from the frame it was given on, so the next frame finds
// the target where it has moved to.
TEST_F(RobustCommandTest, FirstPickTakesTheWindowFromItsOwnFrame) {
  const Shot first{0, Square(300, 180, 40)}, moved{0, Square(315, 170, 40)};
  parameters.tracking_col = 280;
  parameters.tracking_row = 160;
  parameters.window_width = parameters.window_height = 40;
  Track(first);
  EXPECT_EQ(State(), kIdle);
  targetPicked = false;
  AcquireTarget();
  EXPECT_EQ(parameters.tracking_col, 280);
  EXPECT_EQ(parameters.tracking_row, 160);
  Track(moved);
  EXPECT_EQ(State(), kTracking);
  EXPECT_LE(cv::norm(Centre(Window()) - Centre(moved.box)), 2);
  EXPECT_EQ(Window().size(), cv::Size2d(40, 40));
}

}  // namespace
