#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <thread>

#include "Tracker/Acquisition.h"
#include "Tracker/AppearanceTemplate.h"
#include "Tracker/TrackingThread.h"
#include "head/Commands.h"
#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"
#include "video/FrameBuffers.h"
#include "video/FrameTiming.h"

namespace {

cv::Mat Scene(int rows, int cols) {
  cv::Mat frame(rows, cols, CV_8UC3, cv::Scalar(90, 90, 90));
  cv::Mat patch(40, 40, CV_8UC3);
  cv::randu(patch, 0, 255);
  patch.copyTo(frame(cv::Rect(60, 50, 40, 40)));
  return frame;
}

bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Offers the frame until the tracker is idle and takes it.
bool Offer(const cv::Mat& frame) {
  return WaitFor([&] { return OfferFrame(frame.rows, frame.cols, 0, frame.data) == 0; });
}

PublishedTrack Published() {
  std::lock_guard lock(reportLock);
  return targetTrack.published;
}

// One process, one first pick: the whole life of the thread in one test.
TEST(TrackingThread, FramesHandedOverAreTracked) {
  ResetParameters();
  parameters.tracking_row = 60;
  parameters.tracking_col = 70;

  const cv::Mat first = Scene(240, 320);
  // Stopped before any frame: the tracker is released and nothing is picked.
  StartTrackingThread();
  StartTrackingThread();  // already running: nothing happens
  StopTrackingThread();
  EXPECT_TRUE(trackerImages.templateImage.empty());
  EXPECT_FALSE(targetPicked);
  EXPECT_EQ(OfferFrame(first.rows, first.cols, 0, first.data), 1);  // no tracker: not taken

  StartTrackingThread();
  ASSERT_TRUE(Offer(first));
  // The first frame initialises the tracker, runs the idle step and picks the target.
  ASSERT_TRUE(WaitFor([] { return targetPicked.load(); }));
  EXPECT_EQ(Published().frameWidth, 320);
  EXPECT_EQ(Published().frameHeight, 240);
  ASSERT_TRUE(Offer(first));
  ASSERT_TRUE(WaitFor([] { return Published().state == kTracking; }));
  EXPECT_TRUE(Published().fresh);

  // A frame of another size re-initialises the tracker without a new pick.
  {
    std::lock_guard lock(reportLock);
    targetTrack.published.restartPending = false;
  }
  ASSERT_TRUE(Offer(Scene(200, 300)));
  ASSERT_TRUE(WaitFor([] { return Published().frameWidth == 300; }));
  ASSERT_TRUE(WaitFor([] { return Published().restartPending; }));
  EXPECT_EQ(trackerImages.previousFrame.cols, 300);
  {
    std::lock_guard lock(commandLock);
    EXPECT_FALSE(commands.startRequest);
  }

  ASSERT_TRUE(Offer(Scene(200, 300)));  // taken only once the last one is done
  ASSERT_TRUE(WaitFor([] { return FrameDurations().size() == 4; }));
  StopTrackingThread();
  StopTrackingThread();
  EXPECT_EQ(OfferFrame(first.rows, first.cols, 0, first.data), 1);
  EXPECT_TRUE(frameBuffers.trackerInput.empty());
}

// A frame too small for the mode (the robust mode's library calls aborted on
// 9 x 9) is named once on standard error and not tracked; the first frame
// large enough is picked and tracked.
TEST(TrackingThread, AFrameTooSmallForTheModeIsNamedOnceAndNotTracked) {
  ResetParameters();
  parameters.tracker_mode = 1;
  parameters.tracking_row = 70;
  parameters.tracking_col = 80;
  parameters.window_width = parameters.window_height = 40;
  targetPicked = false;
  targetTrack.state = kIdle;
  {
    std::lock_guard commandGuard(commandLock);
    commands = TrackerCommands{};
  }
  {
    std::lock_guard lock(reportLock);
    targetTrack.published = PublishedTrack{};
  }
  const cv::Mat tiny(9, 9, CV_8UC3, cv::Scalar(90, 90, 90));
  ::testing::internal::CaptureStderr();
  StartTrackingThread();
  // Each frame is taken once the one before it is done: three processed.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Offer(tiny));
  EXPECT_FALSE(targetPicked);
  EXPECT_EQ(Published().state, kIdle);
  const cv::Mat first = Scene(240, 320);
  ASSERT_TRUE(Offer(first));
  ASSERT_TRUE(WaitFor([] { return targetPicked.load(); }));
  ASSERT_TRUE(Offer(first));
  ASSERT_TRUE(WaitFor([] { return Published().state == kTracking; }));
  StopTrackingThread();
  const std::string said = ::testing::internal::GetCapturedStderr();
  const std::string refused = "the 9 x 9 frame is too small for tracker_mode 1";
  const size_t at = said.find(refused);
  ASSERT_NE(at, std::string::npos) << said;
  EXPECT_EQ(said.find(refused, at + 1), std::string::npos) << "named more than once: " << said;
}

// The capture thread does not wait for the tracker to stop: a frame handed over after the
// tracker's last ready signal is never read, and its buffer must be let go by one owner.
TEST(TrackingThread, StopsWhileTheCaptureKeepsOffering) {
  ResetParameters();
  const cv::Mat frame = Scene(120, 160);
  std::atomic<bool> capturing{true};
  std::thread capture([&] {
    while (capturing) OfferFrame(frame.rows, frame.cols, 0, frame.data);
  });
  for (int run = 0; run < 20; ++run) {
    StartTrackingThread();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    StopTrackingThread();
  }
  capturing = false;
  capture.join();
  EXPECT_TRUE(frameBuffers.trackerInput.empty());
}

}  // namespace
