#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ExactMode.h"
#include "Tracker/KLTracker.h"
#include "Tracker/TrackingStep.h"
#include "geometry/DesignPi.h"
#include "head/Commands.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "head/StatusThread.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FrameHandOver.h"
#include "testkit/Records.h"
#include "video/FrameBuffers.h"

namespace {

constexpr int W = 256, H = 192;

// The search as scripted by a test: each call takes the next error and finds
// the target where the test has put it, or, without one, where it started.
std::deque<double> scriptedErrors;
bool targetPlaced = false;
ImagePoint placedTarget;
std::vector<ImagePoint> searchStarts;
std::vector<int> searchBounds;  // the search window bound of each search

double ScriptedSearch(const cv::Mat&, const cv::Mat&, int windowBound, int& row, int& col, bool update) {
  searchStarts.push_back({row, col});
  searchBounds.push_back(windowBound);
  const double h = scriptedErrors.empty() ? 0 : scriptedErrors.front();
  if (!scriptedErrors.empty()) scriptedErrors.pop_front();
  if (update && targetPlaced) {
    row = placedTarget.row;
    col = placedTarget.col;
  }
  return h;
}

class TrackingStepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetParameters();
    ResetCommands();
    ResetTrack();
    // Focal lengths of 64 pixels keep the pinhole warp exact.
    parameters.camera[0].focal_lng[0] = 8;
    parameters.tracking_row = 80;
    parameters.tracking_col = 100;
    auto mode = std::make_unique<ExactMode>(&ScriptedSearch);
    exact = mode.get();
    step = std::make_unique<TrackingStep>(std::move(mode));
    scriptedErrors.clear();
    searchStarts.clear();
    searchBounds.clear();
    targetPlaced = false;
    fakeNow = 100000;
    SetTickSource(&FakeTick);
    StartTemplate(W, H);
    cv::randu(trackerImages.currentFrame, 0, 255);
  }
  void TearDown() override {
    StopTemplate();
    SetTickSource(nullptr);
  }

  // One frame 100 ms after the last, as the capture thread hands them over.
  int Frame(std::initializer_list<double> errors = {}) {
    scriptedErrors.insert(scriptedErrors.end(), errors.begin(), errors.end());
    HandOverOnFakeClock(100);
    last = step->Track(HandedOverFrame(W, H));
    return targetTrack.published.state;
  }
  void StartTracked() {
    StartTracking();
    ASSERT_EQ(Frame(), kTracking);  // template taken in state 1, tracking from here
  }

  std::unique_ptr<TrackingStep> step;
  ExactMode* exact = nullptr;  // the step's mode
  StepResult last;             // the last frame's
};

TEST_F(TrackingStepTest, StartTakesTheTemplateThenSearches) {
  StartTracking();
  EXPECT_EQ(Frame(), kTracking);
  EXPECT_TRUE(searchStarts.empty());
  EXPECT_EQ(exact->ErrorThreshold(), 1000);
  EXPECT_EQ(step->State().focalLength, 8);
  EXPECT_EQ(targetTrack.published.row, 80);
  EXPECT_EQ(targetTrack.published.col, 100);
  EXPECT_TRUE(targetTrack.published.fresh);
  EXPECT_EQ(Frame({0}), kTracking);
  ASSERT_EQ(searchStarts.size(), 1u);
  EXPECT_EQ(searchStarts[0].row, 80);
  EXPECT_EQ(searchStarts[0].col, 100);
}

TEST_F(TrackingStepTest, ThresholdBoundaryAndDoublingOnLoss) {
  StartTracked();
  EXPECT_EQ(Frame({1000}), kTracking);
  EXPECT_EQ(Frame({1000.5}), kLost);
  EXPECT_EQ(exact->ErrorThreshold(), 2000);
  EXPECT_EQ(Frame({1500}), kTracking);  // accepted while lost: back at once
}

// The step's own account of a frame: the error and the threshold it was judged
// against, before the loss doubles it, and the angles sent.
TEST_F(TrackingStepTest, StepReportTellsWhatTheFrameMeasured) {
  StartTracking();
  Frame();
  EXPECT_FALSE(last.searched);  // template taken, nothing searched
  EXPECT_EQ(Frame({1000.5}), kLost);
  EXPECT_TRUE(last.searched);
  EXPECT_EQ(last.searchError, 1000.5);
  EXPECT_EQ(last.threshold, 1000);
  const TargetAngles a = AnglesOfTarget(W, H, 8, 20, 20, targetTrack.published.row, targetTrack.published.col);
  EXPECT_EQ(last.angles.azimuth, a.azimuth);
  EXPECT_EQ(last.angles.elevation, a.elevation);
  StopTracking();
  Frame();
  EXPECT_FALSE(last.searched);
  EXPECT_EQ(last.angles.azimuth, 0);
}

TEST_F(TrackingStepTest, ThresholdAdaptsToTheErrorHistory) {
  StartTracked();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Frame({100}), kTracking);
  EXPECT_EQ(exact->ErrorThreshold(), 1000);  // five values: still err_trash
  EXPECT_EQ(Frame({100}), kTracking);
  EXPECT_EQ(exact->ErrorThreshold(), 300);  // max(3 x 100, 50)
  EXPECT_EQ(Frame({400}), kLost);
  EXPECT_EQ(exact->ErrorThreshold(), 600);
  const uint32_t lostAt = step->State().lostTick;
  EXPECT_EQ(Frame({700}), kLost);  // rejected again: nothing changes
  EXPECT_EQ(exact->ErrorThreshold(), 600);
  EXPECT_EQ(step->State().lostTick, lostAt);
  EXPECT_EQ(Frame({-170}), kLost);
  EXPECT_EQ(Frame({10}), kTracking);
  for (int i = 0; i < 10; ++i) Frame({10});
  EXPECT_EQ(exact->ErrorThreshold(), 50);  // the floor
}

TEST_F(TrackingStepTest, LostTargetStopsAfterTheTimeOut) {
  StartTracked();
  ASSERT_EQ(Frame({-170}), kLost);
  const uint32_t lostAt = fakeNow;
  int frames = 1;
  while (Frame({-170}) == kLost) ++frames;
  // The frame 3100 ms after the loss moves to 5; it shows one frame later.
  EXPECT_EQ(targetTrack.published.state, kStopped);
  EXPECT_EQ(fakeNow - lostAt, 3200u);
  EXPECT_EQ(frames, 32);
  EXPECT_EQ(targetTrack.published.row, (H - 20) >> 1);
  EXPECT_EQ(targetTrack.published.col, (W - 20) >> 1);
  const size_t searches = searchStarts.size();
  EXPECT_EQ(Frame(), kStopped);
  EXPECT_EQ(searchStarts.size(), searches);  // resting: no search
}

TEST_F(TrackingStepTest, LostTimeOutRestsInIdleWithoutStopAfterLost) {
  parameters.stop_after_lost = 0;
  parameters.lost_timeout = 500;
  StartTracked();
  ASSERT_EQ(Frame({-1}), kLost);
  // 600 ms after the loss the state becomes 0, published with the next frame.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Frame({-1}), kLost);
  EXPECT_EQ(Frame({-1}), kIdle);
}

TEST_F(TrackingStepTest, WhileLostThePublishedPointIsTheSearchAndTheStoredOneThePrediction) {
  StartTracked();
  ASSERT_EQ(Frame({-170}), kLost);
  targetPlaced = true;
  placedTarget = {95, 120};
  ASSERT_EQ(Frame({5000}), kLost);
  const ImagePoint start = searchStarts.back();
  EXPECT_EQ(targetTrack.published.row, 95);
  EXPECT_EQ(targetTrack.published.col, 120);
  EXPECT_EQ(parameters.tracking_row, start.row);
  EXPECT_EQ(parameters.tracking_col, start.col);
}

TEST_F(TrackingStepTest, SearchStartsFromThePredictedPosition) {
  StartTracked();
  targetPlaced = true;
  placedTarget = {80, 100};
  for (int i = 0; i < 7; ++i) {
    placedTarget.col += 3;
    ASSERT_EQ(Frame({0}), kTracking);
  }
  // Seven displacements of +3 recorded: the next search starts 3 further on.
  const int last = parameters.tracking_col;
  EXPECT_EQ(last, 121);
  Frame({0});
  EXPECT_EQ(searchStarts.back().col, last + 3);
  EXPECT_EQ(targetTrack.predictedMarker.col, last + 3);
  EXPECT_EQ(targetTrack.compensatedMarker.col, last);
  EXPECT_EQ(targetTrack.centreMarker.row, H / 2);

  parameters.predict_type = 0;
  const int now = parameters.tracking_col;
  Frame({0});
  EXPECT_EQ(searchStarts.back().col, now);
}

TEST_F(TrackingStepTest, PredictionIsClampedIntoTheFrame) {
  StartTracked();
  parameters.tracking_row = 0;
  parameters.tracking_col = W;
  Frame({1e9});
  EXPECT_EQ(searchStarts.back().row, 1);
  EXPECT_EQ(searchStarts.back().col, W - 20);
}

TEST_F(TrackingStepTest, RetargetMovesTheWindowOntoThePoint) {
  StartTracked();
  SetTargetPoint(400, 300);
  EXPECT_EQ(Frame(), kTracking);
  EXPECT_EQ(parameters.tracking_row, 136);  // 300/2 - 10 - 4
  EXPECT_EQ(parameters.tracking_col, 190);  // 400/2 - 10
  // Halves truncate toward zero; a point whose update area leaves the frame stops tracking.
  SetTargetPoint(-3, -5);
  EXPECT_EQ(Frame(), kStopped);
  EXPECT_EQ(parameters.tracking_row, -16);
  EXPECT_EQ(parameters.tracking_col, -11);
  EXPECT_EQ(targetTrack.published.row, (H - 20) >> 1);
}

// The resting position of a window wider or taller than the frame is its
// corner, not a size difference wrapped round in unsigned arithmetic.
TEST_F(TrackingStepTest, AWindowLargerThanTheFrameRestsAtTheCorner) {
  parameters.window_width = W + 44;
  parameters.window_height = H + 1;
  EXPECT_EQ(Frame(), kIdle);
  EXPECT_EQ(targetTrack.published.col, 0);
  EXPECT_EQ(targetTrack.published.row, 0);
}

TEST_F(TrackingStepTest, StopRequestRestsInIdle) {
  StartTracked();
  StopTracking();
  EXPECT_EQ(Frame(), kIdle);
  EXPECT_EQ(targetTrack.published.col, (W - 20) >> 1);
  StartTracking();
  EXPECT_EQ(Frame(), kTracking);
}

TEST_F(TrackingStepTest, EmptyFrameStopsTracking) {
  StartTracked();
  trackerImages.currentFrame.release();
  EXPECT_EQ(Frame(), kStopped);
}

TEST_F(TrackingStepTest, WindowResizeWithinLimits) {
  struct Case {
    unsigned window;
    bool grow;
    unsigned expected;
  } cases[] = {
      {20, true, 40},   // update 58
      {40, true, 40},   // 80: ceil(sqrt(2) x 80) = 114 > 60
      {21, true, 42},   // update 60, the largest
      {20, false, 10},  // update 16
      {12, false, 12},  // 6 < 10
  };
  for (const Case& c : cases) {
    parameters.window_height = parameters.window_width = c.window;
    parameters.update_height = parameters.update_width = UpdateSizeForWindow(c.window);
    parameters.tracking_row = 80;
    parameters.tracking_col = 100;
    ComputeBlendMask();
    ResetCommands();
    WindowStepLevel(c.grow ? WindowStep::kGrow : WindowStep::kShrink, true);
    Frame();
    EXPECT_EQ(parameters.window_width, c.expected) << c.window;
    EXPECT_EQ(parameters.window_height, c.expected) << c.window;
    EXPECT_EQ(parameters.update_width, UpdateSizeForWindow(c.expected)) << c.window;
    // The window stays centred where it was.
    const int shift = (static_cast<int>(c.window) - static_cast<int>(c.expected)) / 2;
    EXPECT_EQ(parameters.tracking_row, 80 + shift) << c.window;
    EXPECT_EQ(parameters.tracking_col, 100 + shift) << c.window;
  }
}

// Two "-" presses before a frame: one halving on that frame, one on the next.
TEST_F(TrackingStepTest, TwoQuickPressesResizeTwice) {
  parameters.window_height = parameters.window_width = 40;
  parameters.update_height = parameters.update_width = UpdateSizeForWindow(40);
  ComputeBlendMask();
  ResetCommands();
  for (int press = 0; press < 2; ++press)
    for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kShrink, level);
  Frame();
  EXPECT_EQ(parameters.window_width, 20u);
  Frame();
  EXPECT_EQ(parameters.window_width, 10u);
  Frame();
  EXPECT_EQ(parameters.window_width, 10u);
}

// The search runs with the window the frame began with: on the frame of a
// grow or shrink the old width, from the next frame on the new one.
TEST_F(TrackingStepTest, SearchWindowBoundIsTheWidthAsTheFrameBegan) {
  for (const auto& [window, grow, resized] : {std::tuple{20u, true, 40u}, std::tuple{40u, false, 20u}}) {
    parameters.window_height = parameters.window_width = window;
    parameters.update_height = parameters.update_width = UpdateSizeForWindow(window);
    ComputeBlendMask();
    commands = TrackerCommands{};
    StartTracked();
    searchBounds.clear();
    WindowStepLevel(grow ? WindowStep::kGrow : WindowStep::kShrink, true);
    EXPECT_EQ(Frame({0}), kTracking);
    EXPECT_EQ(parameters.window_width, resized);
    EXPECT_EQ(Frame({0}), kTracking);
    EXPECT_EQ(searchBounds, (std::vector<int>{static_cast<int>(window), static_cast<int>(resized)})) << window;
  }
}

// The walk's re-target point for a window corner brings the tracker's window
// back to that corner, for even and odd windows.
TEST_F(TrackingStepTest, RetargetOffsetRoundTripsAWindowCorner) {
  for (const auto& [window, row, col] : {std::tuple{20u, 136, 190}, std::tuple{21u, 7, 0}, std::tuple{15u, -3, 101}}) {
    parameters.window_height = parameters.window_width = window;
    parameters.update_height = parameters.update_width = UpdateSizeForWindow(window);
    ComputeBlendMask();
    const RetargetOffset o = RetargetOffsetOfWindow(window, window, 0);
    SetTargetPoint(2 * (col + o.col), 2 * (row + o.row));
    Frame();
    EXPECT_EQ(parameters.tracking_row, row) << window;
    EXPECT_EQ(parameters.tracking_col, col) << window;
  }
}

TEST_F(TrackingStepTest, SizeRequestTakesTheNearestWindowGrowAndShrinkReach) {
  // Limits 10..42 (ceil(sqrt(2) x 42) = 60): from 20 the reachable sizes are 10, 20 and 40.
  struct Case {
    unsigned width, height, wantWidth, wantHeight;
    double factor;
  } cases[] = {
      {20, 20, 20, 20, 1}, {20, 20, 28, 28, 1},    {20, 20, 29, 29, 2}, {20, 20, 300, 300, 2}, {20, 20, 13, 13, 0.5},
      {20, 20, 15, 15, 1}, {20, 20, 2, 2, 0.5},    {20, 20, 80, 10, 1}, {20, 20, 80, 20, 2},   {10, 10, 40, 40, 4},
      {21, 21, 42, 42, 2}, {40, 40, 10, 10, 0.25}, {12, 12, 1, 1, 1},   {20, 20, 0, 5, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NearestWindowFactor(c.width, c.height, c.wantWidth, c.wantHeight), c.factor)
        << c.width << "x" << c.height << " -> " << c.wantWidth << "x" << c.wantHeight;
  }
}

TEST_F(TrackingStepTest, DraggedAreaRetargetsAndResizesAroundItsCentre) {
  StartTracked();
  SetTargetPoint(400, 300);
  SetWindowSize(36, 44);
  EXPECT_EQ(Frame(), kTracking);
  EXPECT_EQ(parameters.window_width, 40u);
  EXPECT_EQ(parameters.window_height, 40u);
  // Centred where a 20 x 20 window on the point would be centred: 136 + 10 - 20, 190 + 10 - 20.
  EXPECT_EQ(parameters.tracking_row, 126);
  EXPECT_EQ(parameters.tracking_col, 180);
  EXPECT_EQ(parameters.update_width, UpdateSizeForWindow(40));

  // A locked size keeps its window; the re-target still happens.
  LockWindowSize(true);
  SetTargetPoint(200, 200);
  SetWindowSize(10, 10);
  EXPECT_EQ(Frame(), kTracking);
  EXPECT_EQ(parameters.window_width, 40u);
  EXPECT_EQ(parameters.tracking_col, 80);  // 200/2 - 20
}

TEST_F(TrackingStepTest, ResizeWhileTrackingCountsAsALossAndTheLargestWindowTracks) {
  parameters.window_height = parameters.window_width = 21;
  parameters.update_height = parameters.update_width = UpdateSizeForWindow(21);
  ComputeBlendMask();
  StartTracked();
  WindowStepLevel(WindowStep::kGrow, true);
  EXPECT_EQ(Frame({1e9}), kLost);
  EXPECT_EQ(parameters.update_width, 60u);
  EXPECT_EQ(Frame({0}), kTracking);
  headState.rollTotal = 5.0;  // rotate the 60 x 60 update area too
  EXPECT_EQ(Frame({0}), kTracking);
  headState.rollTotal = 0.0;
}

TEST_F(TrackingStepTest, RollChangeIsZeroOnTheStartFrame) {
  headState.rollTotal = 12.0;
  StartTracked();
  EXPECT_EQ(step->State().rollChange, 0);
  headState.rollTotal = 13.5;
  Frame({0});
  EXPECT_EQ(step->State().rollChange, 1.5);
  Frame({0});
  EXPECT_EQ(step->State().rollChange, 0);
  headState.rollTotal = 0.0;
}

TEST_F(TrackingStepTest, WindowRatesNudgeTheTargetWhileTracking) {
  StartTracked();
  const int col = parameters.tracking_col;
  SetWindowRates(10, 0);
  for (int i = 0; i < 10; ++i) {
    Frame({0});
    SetWindowRates(10, 0);
  }
  EXPECT_EQ(parameters.tracking_col, col + 5);  // half the rate per second
  EXPECT_EQ(targetTrack.published.col, col + 5);
  // The rates keep acting for 500 ms after the last command, then they and
  // the remainders are dropped.
  for (int i = 0; i < 6; ++i) Frame({0});
  EXPECT_EQ(commands.columnRate, 0);
  EXPECT_EQ(commands.columnAccumulator, 0);
  const int stopped = parameters.tracking_col;
  EXPECT_EQ(stopped, col + 8);
  for (int i = 0; i < 3; ++i) Frame({0});
  EXPECT_EQ(parameters.tracking_col, stopped);
}

TEST_F(TrackingStepTest, WindowRatesAreDiscardedOutsideTracking) {
  const int col = parameters.tracking_col;
  SetWindowRates(10, 10);
  for (int i = 0; i < 4; ++i) {
    Frame();
    SetWindowRates(10, 10);
  }
  EXPECT_EQ(parameters.tracking_col, col);
}

TEST_F(TrackingStepTest, FocalLengthChangeRescalesAndCountsAsALoss) {
  StartTracked();
  {
    std::lock_guard lock(commandLock);
    commands.focalLength[0] = 16;
    commands.focalChanged = true;
  }
  EXPECT_EQ(Frame({0}), kTracking);  // published before the change is taken
  EXPECT_EQ(targetTrack.state, kLost);
  EXPECT_EQ(step->State().focalLength, 16);
  EXPECT_EQ(step->State().lostTick, fakeNow);
  EXPECT_EQ(Frame({1e9}), kLost);
}

TEST(TargetAngles, OffsetFromTheCentre) {
  // 332 is 10 less than 352 - 10: 32 / 704 / 12 / 3.14159 x 180 x 10.
  const TargetAngles a = AnglesOfTarget(704, 576, 12, 20, 20, 278, 332);
  EXPECT_NEAR(a.azimuth, 2.1703, 1e-4);
  EXPECT_DOUBLE_EQ(a.elevation, 0);
  const TargetAngles b = AnglesOfTarget(704, 576, 12, 20, 20, 288, 352);
  EXPECT_LT(b.azimuth, 0);
  EXPECT_NEAR(b.elevation, 24.0 / 576 / 12 / kAnglePi * 180 * 10, 1e-12);
}

// A 1280 x 720 camera with square pixels: on the default 4:3 sensor a pixel
// down is 4/3 of a pixel sideways; on its real 16:9 sensor the two agree.
TEST(TargetAngles, TheSensorKeysSetTheScaleOfEachAxis) {
  const double width = parameters.sensor_width_mm, height = parameters.sensor_height_mm;
  parameters.sensor_width_mm = 32;
  parameters.sensor_height_mm = 24;
  // 10 px left of and 10 px below the centre.
  const TargetAngles fourThirds = AnglesOfTarget(1280, 720, 12, 20, 20, 360, 620);
  EXPECT_NEAR(fourThirds.elevation / fourThirds.azimuth, 4.0 / 3, 1e-12);
  parameters.sensor_width_mm = 32;
  parameters.sensor_height_mm = 18;
  const TargetAngles square = AnglesOfTarget(1280, 720, 12, 20, 20, 360, 620);
  EXPECT_NEAR(square.elevation, square.azimuth, 1e-12);
  EXPECT_DOUBLE_EQ(square.azimuth, fourThirds.azimuth);
  EXPECT_NEAR(PixelFocalOf(1280, 720, 12).fy, PixelFocalOf(1280, 720, 12).fx, 1e-9);
  parameters.sensor_width_mm = width;
  parameters.sensor_height_mm = height;
}

// Every frame acknowledges the sync value and sends the angles with it.
std::vector<CANMessage> sent;
void Record(const CANMessage& m) { sent.push_back(m); }

int16_t Signed16(const CANMessage& m, int at) { return static_cast<int16_t>(m.GetByte(at) | (m.GetByte(at + 1) << 8)); }

TEST_F(TrackingStepTest, AnglesGoToTheHeadWithTheSyncValue) {
  RegisterTransmitHook(&Record);
  StartStatusThread();
  headState.syncValue = 0x1234;
  parameters.tracking_col = (W - 20) / 2 - 10;
  parameters.tracking_row = (H - 20) / 2;
  StartTracking();
  sent.clear();
  Frame();
  StopStatusThread();
  RegisterTransmitHook(nullptr);
  std::vector<CANMessage> angles;
  for (const CANMessage& m : sent)
    if (m.GetId() == MSG_TARGET_ANGLES) angles.push_back(m);
  ASSERT_EQ(angles.size(), 1u);
  EXPECT_EQ(Signed16(angles[0], 0), 0x1234);
  const double azimuth = 32.0 / W / 8 / kAnglePi * 180 * 10;
  EXPECT_NEAR(Signed16(angles[0], 2), azimuth * 1000, 1);
  EXPECT_EQ(Signed16(angles[0], 4), 0);
  headState.syncValue = 0;
}

}  // namespace
