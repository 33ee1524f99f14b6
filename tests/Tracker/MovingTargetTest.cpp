/*
 * Runs the exact mode's tracking step on drawn frames and checks the state and position it
 * publishes. A test starts on the object's first position, then draws it a few pixels further each
 * frame. Everything passes through globals: the start point goes in by parameters, the picture by
 * trackerImages, and the result comes back in targetTrack.published.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ExactMode.h"
#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FrameHandOver.h"
#include "testkit/Records.h"
#include "video/FrameBuffers.h"

namespace {

constexpr int W = 352, H = 288;

// A 30 x 30 textured object moving over a background; the tracked point lies
// `inset` pixels inside its top-left corner.
class MovingTargetTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so each one begins by resetting them; the fixed seed draws the
  // same object every time.
  void SetUp() override {
    ResetParameters();
    ResetCommands();
    ResetTrack();
    fakeNow = 5000;
    SetTickSource(&FakeTick);
    cv::RNG rng(7);
    object.create(30, 30, CV_8UC3);
    rng.fill(object, cv::RNG::UNIFORM, 0, 255);
    cv::GaussianBlur(object, object, cv::Size(3, 3), 0);
    background = cv::Mat(H, W, CV_8UC3, cv::Scalar(100, 100, 100));
    StartTemplate(W, H);
  }
  void TearDown() override {
    StopTemplate();
    SetTickSource(nullptr);
  }
  // Enlarges 44 x 36 random cells eightfold into smooth blotches. Call it before Start, since
  // Frame copies the background as it stands.
  void TexturedBackground() {
    cv::Mat coarse(H / 8, W / 8, CV_8UC3);
    cv::RNG(3).fill(coarse, cv::RNG::UNIFORM, 0, 255);
    cv::resize(coarse, background, background.size(), 0, 0, cv::INTER_CUBIC);
  }
  // One frame with the object's corner at (top, left), or without it.
  void Frame(int top, int left, bool visible = true) {
    cv::Mat frame = background.clone();
    // The object must lie wholly inside the frame, or OpenCV throws on the cut-out.
    if (visible) object.copyTo(frame(cv::Rect(left, top, 30, 30)));
    cv::Mat grey;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, trackerImages.currentFrame, cv::COLOR_GRAY2BGR);
    HandOverOnFakeClock(100);
    step.Track(HandedOverFrame(W, H));
  }
  // With top 100, left 80 and inset 5 the point starts at row 105, column 85. The request precedes
  // the first frame, which must already be tracked.
  void Start(int top, int left, int inset) {
    parameters.tracking_row = top + inset;
    parameters.tracking_col = left + inset;
    StartTracking();
    Frame(top, left);
    ASSERT_EQ(targetTrack.published.state, kTracking);
  }
  void ExpectTrackedAt(int row, int col, int frame) {
    EXPECT_EQ(targetTrack.published.state, kTracking) << "frame " << frame;
    EXPECT_NEAR(targetTrack.published.row, row, 1) << "frame " << frame;
    EXPECT_NEAR(targetTrack.published.col, col, 1) << "frame " << frame;
  }

  cv::Mat object, background;
  TrackingStep step{CreateExactMode()};
};

TEST_F(MovingTargetTest, FollowsAnObjectOverAPlainBackground) {
  Start(100, 80, 5);
  for (int k = 1; k <= 30; ++k) {
    Frame(100 + k, 80 + 3 * k);
    ExpectTrackedAt(105 + k, 85 + 3 * k, k);
  }
}

TEST_F(MovingTargetTest, FollowsAnObjectOverATexturedBackground) {
  TexturedBackground();
  Start(100, 80, 15);
  for (int k = 1; k <= 30; ++k) {
    Frame(100 - k, 80 + 3 * k);
    ExpectTrackedAt(115 - k, 95 + 3 * k, k);
  }
}

TEST_F(MovingTargetTest, CarriesAHiddenObjectByPredictionAndFindsItAgain) {
  Start(100, 60, 15);
  int k = 1;
  for (; k <= 8; ++k) Frame(100, 60 + 4 * k);
  ExpectTrackedAt(115, 75 + 4 * 8, 8);
  // Frames 9 and 10 lack the object. The column must still reach about 75 + 40 = 115; one left at
  // frame 8's 107 would fail.
  for (; k <= 10; ++k) {
    Frame(100, 60 + 4 * k, false);
    EXPECT_EQ(targetTrack.published.state, kLost) << k;
  }
  // The stored position moved on with the object's speed while it was hidden.
  EXPECT_NEAR(parameters.tracking_col, 75 + 4 * 10, 2);
  for (; k <= 14; ++k) Frame(100, 60 + 4 * k);
  ExpectTrackedAt(115, 75 + 4 * 14, 14);
}

}  // namespace
