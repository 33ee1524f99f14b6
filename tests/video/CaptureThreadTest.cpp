/*
 * Runs the capture thread on image sequences, a cut video, a missing folder and a local MJPEG
 * stream, and checks what it shows, hands on and reports. The source is set in the global
 * parameters, which each test resets before starting the thread. Frames then reach
 * RecordingDisplay as labelled pictures and, through the global frameBuffers, StandInTracker as
 * pixel values. Tests poll the labels or the capture status against a deadline, stop the thread,
 * and then compare the records with the captured output. The display and the frame buffers have to
 * outlive the capture thread, so each test calls StopCaptureThread before they go.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "settings/ParameterSet.h"
#include "testkit/DamagedImages.h"
#include "tools/headsim/MjpegServer.h"
#include "video/CaptureStatus.h"
#include "video/FrameBuffers.h"
#include "video/FrameDisplay.h"
#include "video/ThrCapture.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Keeps what the capture thread shows while the test polls Labels from its own thread. Both sides
// take the same mutex, since a push_back may move the vector's storage under a reader.
class RecordingDisplay : public FrameDisplay {
 public:
  void ShowFrame(cv::Mat& frame, const std::string& text, Event&) override {
    std::lock_guard lock(mutex);
    labels.push_back(text);
    firstPixels.push_back(frame.at<cv::Vec3b>(0, 0)[0]);
  }
  // Returns a copy made under the lock, so the caller can compare it while further frames are
  // still arriving.
  std::vector<std::string> Labels() {
    std::lock_guard lock(mutex);
    return labels;
  }
  std::mutex mutex;
  std::vector<std::string> labels;
  std::vector<int> firstPixels;
};

// The tracking thread's side of the mailbox: takes every frame it is handed.
class StandInTracker {
 public:
  // The buffers are opened before the thread starts, because its first act is to set readyEvent.
  StandInTracker() {
    OpenFrameBuffers();
    thread_ = std::thread([this] {
      frameBuffers.readyEvent->Set();
      // Only a frame keeps the loop going; the stop event, or any other result, ends the thread.
      while (WaitAny(stop_, *frameBuffers.frameEvent, -1) == WaitResult::Second) {
        {
          std::lock_guard lock(receivedLock_);
          // WriteSequence paints frame i in the value 10 * i, so one pixel tells which frame
          // arrived: 30 is the third. It is read before readyEvent is set again, as from then on
          // the next frame may be written into trackerInput.
          received_.push_back(frameBuffers.trackerInput.at<cv::Vec3b>(0, 0)[0]);
        }
        frameBuffers.readyEvent->Set();
      }
    });
  }
  // The thread uses the events of frameBuffers until it is joined, so the buffers can be closed
  // only after the join.
  ~StandInTracker() {
    stop_.Set();
    thread_.join();
    CloseFrameBuffers();
  }
  // Read after the capture thread has stopped, while this thread still waits.
  std::vector<int> Received() {
    std::lock_guard lock(receivedLock_);
    return received_;
  }

 private:
  std::mutex receivedLock_;
  std::vector<int> received_;
  Event stop_;
  std::thread thread_;
};

// The stand-in has said it is ready (the question takes the answer; it is
// given back), so that the first frame offered reaches it.
void WaitUntilTrackerReady() {
  // Gives up after 500 tries, a little over half a second, and returns either way; a tracker that
  // never got ready then shows in the test's own comparisons.
  for (int i = 0; i < 500; ++i) {
    if (TrackerReady()) {
      frameBuffers.readyEvent->Set();
      return;
    }
    std::this_thread::sleep_for(1ms);
  }
}

// The folder of one test process: another build's run of the same test beside it
// must not rewrite the frames it reads.
std::string SequenceDir(const std::string& name) {
  return ::testing::TempDir() + name + "_" + std::to_string(getpid());
}

// Writes frames numbered from 1 and returns the printf pattern that names them, not the folder.
// PNG is lossless, so the pixel values come back exactly. Values saturate at 255 from frame 26 on,
// so only shorter sequences can be told apart by pixel.
std::string WriteSequence(const std::string& name, int frames) {
  const std::string dir = SequenceDir(name);
  std::filesystem::create_directories(dir);
  for (int i = 1; i <= frames; ++i) {
    // cv::Mat takes rows before columns: this is a picture 12 wide and 8 high.
    cv::Mat frame(8, 12, CV_8UC3, cv::Scalar::all(10 * i));
    char file[32];
    std::snprintf(file, sizeof file, "/%04d.png", i);
    cv::imwrite(dir + file, frame);
  }
  return dir + "/%04d.png";
}

TEST(CaptureThread, PlaysThreeFramesOfferedAndLabelledThenEnds) {
  ResetParameters();
  parameters.data_path = WriteSequence("three", 3);
  // A file left by an earlier run would satisfy the check at the end of the test.
  std::filesystem::remove("timemeasure.txt");
  RecordingDisplay display;
  testing::internal::CaptureStdout();
  {
    // The tracker's scope encloses the whole run: its destructor closes the buffers, which must
    // not happen before the capture thread has stopped.
    StandInTracker tracker;
    WaitUntilTrackerReady();
    StartCaptureThread(&display);
    auto deadline = Clock::now() + 5s;
    while (display.Labels().size() < 3 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    // The third label only proves that the frame was shown; the pause leaves time for the tracker
    // to take it and for the end of the sequence to be reached.
    std::this_thread::sleep_for(50ms);
    StopCaptureThread();
    EXPECT_EQ(tracker.Received(), (std::vector<int>{10, 20, 30}));
  }
  // Compared whole, so any further line on standard output fails the test too.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "End of Sequence\n");
  EXPECT_EQ(CurrentCaptureStatus().phase, CapturePhase::kEnded);
  EXPECT_EQ(display.Labels(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(std::filesystem::exists("timemeasure.txt"));
}

// Frames of 12 x 8 (3:2) on the default 4:3 sensor are named once, not every
// frame; on a 3:2 sensor they pass.
TEST(CaptureThread, AFrameThatDoesNotFitTheSensorIsNamedOnce) {
  // The frames are 12 / 8 = 1.5 wide to high. A sensor 32 mm wide gives 32 / 24 = 1.33, a
  // mismatch, and 32 / 21.333 = 1.5, a match.
  for (const double sensorHeight : {24.0, 21.333}) {
    ResetParameters();
    parameters.sensor_height_mm = sensorHeight;
    parameters.data_path = WriteSequence("shape", 3);
    RecordingDisplay display;
    testing::internal::CaptureStderr();
    StartCaptureThread(&display);
    auto deadline = Clock::now() + 5s;
    while (display.Labels().size() < 3 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    StopCaptureThread();
    const std::string err = testing::internal::GetCapturedStderr();
    size_t count = 0;
    // Stepping one past each match keeps find from returning the same one again.
    for (size_t at = 0; (at = err.find("the frame is 12 x 8 pixels", at)) != std::string::npos; ++at) ++count;
    EXPECT_EQ(count, sensorHeight == 24.0 ? 1u : 0u) << err;
  }
}

// A tracker that never gets through its frame: every frame read is dropped and
// counted, said once as it starts and in total at the end, not once a frame.
TEST(CaptureThread, FramesTheBusyTrackerCannotTakeAreCountedAndSaidOnce) {
  ResetParameters();
  parameters.capture_interval_ms = 0;
  parameters.sensor_height_mm = 21.333;  // the frames' 3:2
  parameters.data_path = WriteSequence("busy", 5);
  // Nobody sets readyEvent here, so no frame can be handed over.
  OpenFrameBuffers();  // a tracking thread that is never ready
  // The count runs on through the whole process, so the test compares the difference.
  const uint32_t droppedBefore = DroppedFrames();
  RecordingDisplay display;
  testing::internal::CaptureStderr();
  StartCaptureThread(&display);
  // Dropped frames are still shown, so five labels mean that all five frames were read.
  auto deadline = Clock::now() + 5s;
  while (display.Labels().size() < 5 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  StopCaptureThread();
  CloseFrameBuffers();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(DroppedFrames() - droppedBefore, 5u);
  size_t said = 0;  // lines that speak of drops
  std::istringstream lines(err);
  // Counts lines rather than matches, so a line that used the word twice would count once.
  for (std::string line; std::getline(lines, line);) said += line.find("dropped") != std::string::npos ? 1 : 0;
  // One line comes from the first drop and one from the total at the end.
  EXPECT_EQ(said, 2u) << err;
  EXPECT_NE(err.find("orbivex: frame 1 dropped: the tracker was still busy"), std::string::npos) << err;
  EXPECT_NE(err.find("frames read were dropped while the tracker was busy"), std::string::npos) << err;
}

// A recording's damaged or missing frame is named and passed over, a frame of
// another size is named and handed on as itself, and the footage goes on.
TEST(CaptureThread, UnusableFramesOfASequenceAreNamedAndPassedOver) {
  ResetParameters();
  parameters.data_path = WriteSequence("spoilt", 6);
  const std::string dir = SequenceDir("spoilt") + "/";
  std::ofstream(dir + "0002.png", std::ios::trunc) << "not an image";
  std::filesystem::remove(dir + "0003.png");
  // Twice as high as the others (20 x 16) but painted 50, so frame 5 still follows the 10 * i rule
  // in the tracker's list.
  cv::imwrite(dir + "0005.png", cv::Mat(16, 20, CV_8UC3, cv::Scalar::all(50)));
  RecordingDisplay display;
  testing::internal::CaptureStderr();
  {
    StandInTracker tracker;
    WaitUntilTrackerReady();
    StartCaptureThread(&display);
    auto deadline = Clock::now() + 5s;
    while (display.Labels().size() < 4 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    StopCaptureThread();
    EXPECT_EQ(tracker.Received(), (std::vector<int>{10, 40, 50, 60}));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // The labels follow the numbers in the file names, so skipped frames leave gaps instead of
  // shifting the later ones.
  EXPECT_EQ(display.Labels(), (std::vector<std::string>{"1", "4", "5", "6"}));
  EXPECT_NE(err.find("frame 2 (" + dir + "0002.png) is not a picture of a type frames are read in"), std::string::npos)
      << err;
  EXPECT_NE(err.find("frame 3 (" + dir + "0003.png) is missing; passed over"), std::string::npos) << err;
  EXPECT_NE(err.find("frame 5 (" + dir + "0005.png) is 20 x 16, the frame before it 12 x 8"), std::string::npos) << err;
}

// A frame file that would throw in the image library (a header that claims a
// huge picture) is named and passed over: the capture thread lives on.
TEST(CaptureThread, AFrameClaimingAHugePictureIsPassedOver) {
  ResetParameters();
  parameters.data_path = WriteSequence("huge", 3);
  const std::string dir = SequenceDir("huge") + "/";
  // Replaces the good second frame, so frames 1 and 3 show that playback continues across it.
  damaged::WriteHugePng(dir + "0002.png", 100000, 100000);
  RecordingDisplay display;
  testing::internal::CaptureStderr();
  {
    StandInTracker tracker;
    WaitUntilTrackerReady();
    StartCaptureThread(&display);
    auto deadline = Clock::now() + 5s;
    while (display.Labels().size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(50ms);
    StopCaptureThread();
    EXPECT_EQ(tracker.Received(), (std::vector<int>{10, 30}));
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("frame 2 (" + dir +
                     "0002.png) is 100000 x 100000 pixels, larger than the 8192 x 8192 a frame may "
                     "be; passed over"),
            std::string::npos)
      << err;
}

// A video cut short ends "early": the window's end of footage says so.
TEST(CaptureThread, AVideoCutShortEndsEarly) {
  ResetParameters();
  const std::string dir = SequenceDir("cut");
  std::filesystem::create_directories(dir);
  parameters.data_path = dir + "/clip.avi";
  {
    // The writer completes the file when it is destroyed, so this block has to close before the
    // file is cut.
    cv::VideoWriter clip(parameters.data_path, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 10, cv::Size(64, 48));
    cv::Mat frame(48, 64, CV_8UC3);
    // cv::randu returns nothing; the comma expression fills the frame and then passes it to write.
    for (int i = 0; i < 30; ++i) clip.write((cv::randu(frame, 0, 255), frame));
  }
  damaged::CutInHalf(parameters.data_path);
  RecordingDisplay display;
  testing::internal::CaptureStdout();
  {
    StandInTracker tracker;
    WaitUntilTrackerReady();
    StartCaptureThread(&display);
    auto deadline = Clock::now() + 10s;
    // How many frames survive the cut is not known beforehand, so this waits for the end phase
    // instead of a number of labels.
    while (CurrentCaptureStatus().phase != CapturePhase::kEnded && Clock::now() < deadline)
      std::this_thread::sleep_for(10ms);
    StopCaptureThread();
  }
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("End of Sequence (early, after "), std::string::npos) << out;
  EXPECT_NE(out.find(" of the 30 frames the recording states)"), std::string::npos) << out;
  EXPECT_EQ(CurrentCaptureStatus().phase, CapturePhase::kEnded);
  // rfind with position 0 matches only at the start, so the reason has to begin with this text.
  EXPECT_EQ(CurrentCaptureStatus().reason.rfind("early, after ", 0), 0u) << CurrentCaptureStatus().reason;
}

TEST(CaptureThread, StopDuringPlaybackIsPromptAndFinal) {
  ResetParameters();
  // Forty frames are far more than the two waited for, so the sequence cannot end by itself before
  // the stop.
  parameters.data_path = WriteSequence("long", 40);
  RecordingDisplay display;
  StandInTracker tracker;
  StartCaptureThread(&display);
  auto deadline = Clock::now() + 5s;
  while (display.Labels().size() < 2 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  auto start = Clock::now();
  StopCaptureThread();
  EXPECT_LT(Clock::now() - start, 200ms);
  const size_t shown = display.Labels().size();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(display.Labels().size(), shown);
  // The poll sees the second label at most a few milliseconds late, which leaves room for one more
  // frame before the stop.
  EXPECT_LE(shown, 3u);
  // The tracker sets this signal after each frame it takes; finding it still set means no later
  // offer has used it up.
  EXPECT_EQ(TrackerReady(), true) << "no frame was offered after the stop";
}

TEST(CaptureThread, MissingSourceIsSaidOnceAndStopsWithinTheWait) {
  ResetParameters();
  parameters.data_path = ::testing::TempDir() + "nothing/%04d.png";
  RecordingDisplay display;
  testing::internal::CaptureStderr();
  StartCaptureThread(&display);
  // Long enough for several attempts at one a second, so a message repeated on each attempt would
  // be counted more than once.
  std::this_thread::sleep_for(2300ms);
  auto start = Clock::now();
  StopCaptureThread();
  // The stop may have to sit out the current one-second wait between attempts, but no more than
  // that.
  EXPECT_LT(Clock::now() - start, 1100ms);
  const std::string err = testing::internal::GetCapturedStderr();
  size_t count = 0;
  for (size_t at = 0; (at = err.find("Failed to open Image Sequence!\n\n", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 1u) << "retried every second, said once a minute";
  const std::string folder = ::testing::TempDir() + "nothing";
  EXPECT_NE(err.find("cannot open " + parameters.data_path + ": no such folder: "), std::string::npos) << err;
  const CaptureStatus status = CurrentCaptureStatus();
  EXPECT_EQ(status.phase, CapturePhase::kNoSource);
  EXPECT_EQ(status.reason, "no such folder: " + folder);
  EXPECT_TRUE(display.Labels().empty());
}

// Publishes a small JPEG about every 50 ms while it lives.
class ServedView {
 public:
  // With port 0 the port in use is read back from server.Port(); a given port lets a second server
  // take the place of the first.
  explicit ServedView(uint16_t port) {
    started = server.Start(port);
    thread_ = std::thread([this] {
      std::vector<uint8_t> jpeg;
      cv::imencode(".jpg", cv::Mat(48, 64, CV_8UC3, cv::Scalar(90, 90, 90)), jpeg);
      while (!stop_.TryConsume()) {
        server.Publish(jpeg);
        std::this_thread::sleep_for(50ms);
      }
    });
  }
  // The publishing thread is joined before the server stops, so Publish never runs on a stopped
  // server.
  ~ServedView() {
    stop_.Set();
    thread_.join();
    server.Stop();
  }
  MjpegServer server;
  bool started = false;

 private:
  Event stop_;
  std::thread thread_;
};

// The count is read once more after the loop, so labels that arrive right at the deadline still
// count.
bool WaitForLabels(RecordingDisplay& display, size_t count, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  while (display.Labels().size() < count && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  return display.Labels().size() >= count;
}

// A stream that drops is opened again once it is back; a recording would end.
TEST(CaptureThread, ADroppedLiveStreamIsReopened) {
  ResetParameters();
  RecordingDisplay display;
  StandInTracker tracker;
  testing::internal::CaptureStderr();
  uint16_t port = 0;
  {
    ServedView view(0);
    ASSERT_TRUE(view.started);
    port = view.server.Port();
    parameters.data_path = "http://127.0.0.1:" + std::to_string(port) + "/stream.mjpg";
    StartCaptureThread(&display);
    ASSERT_TRUE(WaitForLabels(display, 2, 10s));
  }
  std::this_thread::sleep_for(1500ms);  // gone for a while: the reopening fails at least once
  // Counted while the stream is down, so two labels beyond this can only come from the reopened
  // stream.
  const size_t beforeReturn = display.Labels().size();
  // The same port again, because data_path still names it and the capture thread retries that
  // address.
  ServedView back(port);
  ASSERT_TRUE(back.started);
  const bool resumed = WaitForLabels(display, beforeReturn + 2, 10s);
  StopCaptureThread();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(resumed) << err;
  EXPECT_NE(err.find("Live source " + parameters.data_path + " stopped; reopening it"), std::string::npos) << err;
  EXPECT_NE(err.find("Failed to open Image Sequence!"), std::string::npos) << err;
}

}  // namespace
