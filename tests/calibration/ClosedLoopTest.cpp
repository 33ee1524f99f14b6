// The automatic calibration run in a closed loop without hardware: the real
// control thread drives a simulated head through a fake driver, the tracking
// thread follows the target in renders of a synthetic scene seen at the
// head's angles, the run writes measure.out, and the fit recovers the
// synthetic camera.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <mutex>
#include <sstream>
#include <thread>

#include "Tracker/TrackingThread.h"
#include "calibration/CalibrationFit.h"
#include "calibration/CalibrationWalk.h"
#include "head/ControlThread.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "tests/calibration/CalibrationTestSupport.h"
#include "tests/head/TestBus.h"
#include "tools/headsim/HeadModel.h"
#include "tools/headsim/SceneView.h"
#include "video/FrameBuffers.h"
#include "video/FrameTiming.h"

namespace {

using namespace std::chrono_literals;

// The principal point where the fit's normalisation puts the image centre:
// x = (40 + col - 352) / 352 and y = (40 + row - 288) / 352. A focal length
// of 800 pixels gives the grid a field wide enough for the principal point to
// show through whole-pixel target positions; the frame is cut to what the
// walk covers (columns 60..440, rows 150..350) to keep the renders quick.
constexpr CameraModel kCamera{800, 784, 312, 248, 512, 416};
constexpr int kStartAzimuth = 10, kStartElevation = 0;  // degrees, as typed for "Rotate"
constexpr double kSlew = 60;                            // degrees per second
constexpr uint32_t kFrameMs = 100;

std::atomic<uint32_t> simulatedTick{0};
uint32_t SimulatedTick() { return simulatedTick; }

// The head and the camera in one, behind the control thread's driver. A
// receive that finds no report waiting is one frame period: the head turns
// toward the last position it was sent, the scene is rendered at its angles
// and handed to the tracker, and once the tracker is done with that frame the
// head reports both angles, the one that changed first.
class SimulatedHead : public CANHWDriver {
 public:
  explicit SimulatedHead(const SceneView& scene) : scene_(scene), head_(kStartAzimuth, kStartElevation, kSlew) {
    head_.Command(HeadModel::Count(kStartAzimuth), HeadModel::Count(kStartElevation));
  }
  int Open(int, int) override { return 0; }
  int Close() override { return 0; }

  int Receive(int, CANMessage& m) override {
    if (TakeReport(m)) return 1;
    double turnedAz = 0, turnedEl = 0;
    {
      std::lock_guard lock(lock_);
      head_.Advance(kFrameMs / 1000.0, turnedAz, turnedEl);
    }
    ShowFrame();
    std::lock_guard lock(lock_);
    const CANMessage az = Report(MSG_AZIMUTH, head_.Azimuth()), el = Report(MSG_ELEVATION, head_.Elevation());
    if (turnedEl != 0 && turnedAz == 0) {
      reports_ = {el, az};
    } else {
      reports_ = {az, el};
    }
    m = reports_.front();
    reports_.pop_front();
    return 1;
  }

  // Any thread: the tracker's reports come through here too.
  int Send(const CANMessage& m) override {
    std::lock_guard lock(lock_);
    if (m.GetId() == MSG_HEAD_POSITION) {
      head_.Command(m.GetUInt16(6), m.GetUInt16(4));
      ++positions;
    } else if (m.GetId() == MSG_HEAD_CONTROL && m.GetByte(0) == kHeadInitialise) {
      reports_.push_back(Frame(MSG_HEAD_READY, {0}));
    } else if (m.GetId() == MSG_HEAD_CONTROL && m.GetByte(0) == kHeadEndOfWalk) {
      ++endsOfWalk;
    }
    return 0;
  }

  static inline std::atomic<int> positions{0};
  static inline std::atomic<int> endsOfWalk{0};
  static inline std::atomic<int> frames{0};

 private:
  static CANMessage Report(uint16_t id, double degrees) {
    const uint16_t count = HeadModel::Count(degrees);
    return Frame(id, {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)});
  }
  bool TakeReport(CANMessage& m) {
    std::lock_guard lock(lock_);
    if (reports_.empty()) return false;
    m = reports_.front();
    reports_.pop_front();
    return true;
  }
  // Renders at the head's angles and waits until the tracker has processed it.
  void ShowFrame() {
    double az, el;
    {
      std::lock_guard lock(lock_);
      az = head_.Azimuth();
      el = head_.Elevation();
    }
    const cv::Mat frame = scene_.Render(Signed(az), Signed(el));
    const size_t processed = FrameDurations().size();
    simulatedTick += kFrameMs;
    for (int i = 0; OfferFrame(frame.rows, frame.cols, 0, frame.data) != 0; ++i) {
      if (i > 5000) return;
      std::this_thread::sleep_for(1ms);
    }
    for (int i = 0; FrameDurations().size() == processed && i < 5000; ++i) std::this_thread::sleep_for(1ms);
    ++frames;
  }

  const SceneView& scene_;
  std::mutex lock_;
  HeadModel head_;  // moved by Receive, commanded by Send, both under lock_ where they meet
  std::deque<CANMessage> reports_;
};

const SceneView* scene = nullptr;
std::unique_ptr<CANHWDriver> MakeSimulatedHead(int) { return std::make_unique<SimulatedHead>(*scene); }

PublishedTrack Published() {
  std::lock_guard lock(reportLock);
  return targetTrack.published;
}

struct Truth {
  double k11, k22, k13, k23;
};

class ClosedLoopTest : public CalibrationDirTest {
 protected:
  void SetUp() override {
    CalibrationDirTest::SetUp();
    ResetBusState();
    ResetParameters();
    SetTickSource(&SimulatedTick);
  }
  void TearDown() override {
    StopControlThread();
    StopTrackingThread();
    SetDriverFactory(nullptr);
    RegisterCalibrationWalk({});
    SetTickSource(nullptr);
    ResetBusState();
    CalibrationDirTest::TearDown();
  }
};

// Sizing turns the head across 0 degrees azimuth; the grid lies around the horizon.
TEST_F(ClosedLoopTest, A25PointRunCalibratesTheCamera) {
  const double targetAz = HeadModel::Count(kStartAzimuth) * kDegreesPerCount;
  const double targetEl = HeadModel::Count(kStartElevation) * kDegreesPerCount;
  const SceneView view(kCamera, {targetAz, targetEl});
  scene = &view;
  // The tracker starts on the target, seen at the principal point.
  parameters.tracking_col = static_cast<int>(kCamera.cx);
  parameters.tracking_row = static_cast<int>(kCamera.cy);

  SetDriverFactory(&MakeSimulatedHead);
  InstallCalibrationWalk();
  const unsigned runs = CalibrationRunsBegun();
  StartControlThread();
  StartTrackingThread();
  ASSERT_TRUE(WaitForCalibrationRun(runs, 5000));
  for (int i = 0; i < 500 && Published().state != kTracking; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(Published().state, kTracking);
  // The tracked point is the strongest corner near the target's centre.
  const PublishedTrack start = Published();
  EXPECT_NEAR(start.col, kCamera.cx, 4);
  EXPECT_NEAR(start.row, kCamera.cy, 4);

  SetGridPointCount(25);
  ASSERT_EQ(RequestRotation(kStartAzimuth, kStartElevation), 0);
  const auto began = std::chrono::steady_clock::now();
  while (!calibrationWalk.request.walkDone && std::chrono::steady_clock::now() - began < 240s)
    std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(calibrationWalk.request.walkDone) << "frames " << SimulatedHead::frames;
  StopControlThread();  // the last point is written when the pass ends
  EXPECT_EQ(SimulatedHead::endsOfWalk, 1);
  std::printf("closed loop: %d frames, %d head positions, run %.1f s\n", SimulatedHead::frames.load(),
              SimulatedHead::positions.load(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
  // The start line, the sizing line, then the 25 points from the start on.
  std::istringstream lines(ReadText("measured_data/measure.out"));
  std::vector<std::string> measured;
  for (std::string line; std::getline(lines, line);) measured.push_back(line);
  ASSERT_EQ(measured.size(), 27u);
  EXPECT_EQ(measured[0], "0 0 0 0 0 0 ");
  EXPECT_EQ(measured[1].rfind("0 0 0 20 ", 0), 0u) << measured[1];
  EXPECT_EQ(measured[2].rfind("9.97551 0 ", 0), 0u) << measured[2];

  // In the fit's conventions the principal point lies at 0, 0.
  const Truth truth{kCamera.fx, kCamera.fy, kCamera.cx - 312, kCamera.cy - 248};
  for (int model : {2, 5, 6, 7}) {
    testing::internal::CaptureStderr();
    CalibrationResult r;
    ASSERT_EQ(Calibrate(model, r), 0);
    testing::internal::GetCapturedStderr();
    std::printf("model %d: k11 %.2f k22 %.2f k12 %.3f k13 %.2f k23 %.2f (truth %g %g 0 %g %g)\n", model, r.k11, r.k22,
                r.k12, r.k13, r.k23, truth.k11, truth.k22, truth.k13, truth.k23);
    EXPECT_EQ(r.N, 25);
    EXPECT_NEAR(r.k11, truth.k11, 0.01 * truth.k11) << "model " << model;
    EXPECT_NEAR(r.k22, truth.k22, 0.01 * truth.k22) << "model " << model;
    if (model != 2) {
      EXPECT_NEAR(r.k13, truth.k13, 12) << "model " << model;
      EXPECT_NEAR(r.k23, truth.k23, 12) << "model " << model;
    }
  }
}

}  // namespace
