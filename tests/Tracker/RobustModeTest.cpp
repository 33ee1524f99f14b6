// The robust mode (tracker_mode = 1) through the tracking step the thread
// runs, on scenes made for each of its behaviours: a target that leaves the
// frame and comes back, one that turns back at once, one that doubles in
// size, a pan of 40 pixels a frame, a target hidden for two seconds and one
// that stays gone; the operator's grow, shrink and nudge commands on its
// window, and a zoom.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Tracker/Acquisition.h"
#include "head/Commands.h"
#include "tests/Tracker/SceneFixture.h"

namespace {

using namespace scene;

struct Scene {
  const char* name;
  int frames;
  std::function<Shot(int k)> shot;  // k = 0 is the first frame, where tracking starts
};

void PrintTo(const Scene& s, std::ostream* os) { *os << s.name; }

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

class RobustModeTest : public SceneFixture, public ::testing::WithParamInterface<Scene> {
 protected:
  void SetUp() override { SetUpScene(1); }
};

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

  WindowStepLevel(WindowStep::kGrow, true);
  Track(still);
  EXPECT_EQ(Window().size(), cv::Size2d(80, 80));
  EXPECT_LE(cv::norm(Centre(Window()) - centre), 1);
  Track(still);
  EXPECT_EQ(State(), kTracking);
  EXPECT_EQ(Window().size(), cv::Size2d(80, 80));

  WindowStepLevel(WindowStep::kShrink, true);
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

// A zoom to twice the focal length doubles the window about its centre and
// counts as a loss; the target, twice as large, is found again and followed
// at its new size.
TEST_F(RobustCommandTest, ZoomDoublesTheWindowAndFindsTheTargetAgain) {
  const Shot before{0, Square(320, 180, 40)}, after{0, Square(320, 180, 80)};
  StartOn(before.box);
  for (int k = 0; k < 5; ++k) Track(before);
  ASSERT_EQ(State(), kTracking);
  {
    std::lock_guard lock(commandLock);
    commands.focalLength[commands.cameraIndex] = 2 * step_->State().focalLength;
    commands.focalChanged = true;
  }
  Track(before);  // the command comes ahead of the picture it changes
  EXPECT_EQ(targetTrack.state, kLost);
  EXPECT_EQ(parameters.window_width, 80U);  // published from the next frame on
  int found = -1;
  for (int k = 0; k < 30; ++k) {
    Track(after);
    if (found < 0 && State() == kTracking) found = k;
    if (found < 0) continue;
    EXPECT_EQ(State(), kTracking) << "frame " << k;
    const cv::Rect2d w = Window();
    EXPECT_LE(cv::norm(Centre(w) - Centre(after.box)), 4) << "frame " << k;
    EXPECT_NEAR(w.width / after.box.width, 1, 0.15) << "frame " << k;
  }
  EXPECT_GE(found, 0) << "never found again";
  EXPECT_LE(found, 10);
}

// A start box at the frame's edge, on a target that reaches past it, and a
// target that drifts out over the edges: the window stays inside the frame
// (it went a row or more beyond the edge, still tracking).
TEST_F(RobustCommandTest, AWindowAtTheFrameEdgeStaysInsideIt) {
  const cv::Rect frame(0, 0, W, H);
  // The target reaches 3 px past the top-left (then the bottom-right) corner
  // from the start box at the corner, and drifts 6 px further out.
  for (const bool topLeft : {true, false}) {
    const cv::Point2d corner = topLeft ? cv::Point2d(17, 17) : cv::Point2d(W - 18, H - 18);
    StartOn(topLeft ? Square(20, 20, 40) : Square(W - 20, H - 20, 40));
    for (int k = 0; k < 12; ++k) {
      const double out = std::min(k, 6);  // pixels past the edge, then held there
      const double step = topLeft ? -out : out;
      Track(Shot{0, Square(corner.x + step, corner.y + step, 40)});
      const cv::Rect window(Window());
      EXPECT_EQ(window & frame, window) << "frame " << k << " at " << corner << ", state " << State();
    }
    StopTracking();
    Track(Shot{});
  }
}

// The first pick keeps the window as given (no corner search moves it) and
// takes the target from the frame it was given on, so the next frame finds
// the target where it has moved to.
TEST_F(RobustCommandTest, FirstPickTakesTheWindowFromItsOwnFrame) {
  const Shot first{0, Square(300, 180, 40)}, moved{0, Square(315, 170, 40)};
  StartAt(first.box);
  const int col = parameters.tracking_col, row = parameters.tracking_row;
  Track(first);
  EXPECT_EQ(State(), kIdle);
  targetPicked = false;
  AcquireTarget(*step_);
  EXPECT_EQ(parameters.tracking_col, col);
  EXPECT_EQ(parameters.tracking_row, row);
  Track(moved);
  EXPECT_EQ(State(), kTracking);
  EXPECT_LE(cv::norm(Centre(Window()) - Centre(moved.box)), 2);
  EXPECT_EQ(Window().size(), cv::Size2d(40, 40));
}

}  // namespace
