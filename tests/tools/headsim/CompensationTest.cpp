#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <string>

#include "Tracker/AppearanceTemplate.h"
#include "Tracker/ModeFactory.h"
#include "Tracker/TrackingStep.h"
#include "head/CANMessage.h"
#include "head/Commands.h"
#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "head/RotationHistory.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"
#include "testkit/FrameHandOver.h"
#include "tools/headsim/RotationRates.h"
#include "tools/headsim/SceneView.h"
#include "video/FrameBuffers.h"

namespace {

constexpr uint32_t kStart = 100000;

// The simulated camera as the tracker models it: principal point at the
// frame's centre, fx = W f / 32 and fy = H f / 24 for f = 68.18 mm.
constexpr double kFocalMm = 1500.0 * 32 / 704;
CameraModel TrackerCamera() {
  CameraModel c;
  c.fx = 1500, c.fy = 576 * kFocalMm / 24, c.cx = 352, c.cy = 288;
  return c;
}

struct Pose {
  double azimuth, elevation;
};
using HeadPath = std::function<Pose(double seconds)>;

// The real tracking step over the simulator's view of a still target while
// the head turns: rotation records reach the head message layer every 10 ms,
// and each frame is handed off 100 ms after the moment it shows, as the
// tracker assumes. Checks where the compensated marker of each frame lies.
class CompensationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetParameters();
    commands = TrackerCommands{};
    targetTrack.state = kIdle;
    parameters.camera[0].focal_lng[0] = kFocalMm;
    fakeNow = kStart;
    SetTickSource(&FakeTick);
    StartTemplate(camera.width, camera.height);
  }
  void TearDown() override {
    StopTemplate();
    SetTickSource(nullptr);
    ResetParameters();
  }

  // Returns the largest distance in pixels, along either axis, between the
  // compensated marker and the pixel holding the target's true place, over
  // `frames` frames 125 ms apart. The tracker's positions are whole pixels
  // and the warp truncates, so a perfect turn still leaves up to 1 px.
  double Run(const HeadPath& head, int frames) {
    const Pose start = head(0);
    RotationRates rates(start.azimuth, start.elevation);
    const cv::Point2d first = view.Project(0, 0, start.azimuth, start.elevation);
    parameters.tracking_row = static_cast<int>(first.y);
    parameters.tracking_col = static_cast<int>(first.x);
    step = std::make_unique<TrackingStep>(CreateTrackerMode(parameters.tracker_mode));
    StartTracking();
    Show(start);
    EXPECT_EQ(targetTrack.published.state, kTracking);
    double worst = 0;
    for (int k = 1; k <= frames; ++k) {
      for (int ms = (k - 1) * 125 + 10; ms < k * 125; ms += 10) {
        fakeNow = kStart + ms;
        Record(rates, head(ms / 1000.0));
      }
      const Pose pose = head(k * 0.125);
      fakeNow = kStart + k * 125;
      Record(rates, pose);
      Show(pose);
      const cv::Point2d truth = view.Project(0, 0, pose.azimuth, pose.elevation);
      const Marker& m = targetTrack.compensatedMarker;
      // The exact mode truncates its warped point; the robust mode rounds its box's corner.
      const auto pixel = [](double v) { return parameters.tracker_mode == 1 ? std::round(v) : std::floor(v); };
      worst = std::max({worst, std::abs(m.col - pixel(truth.x)), std::abs(m.row - pixel(truth.y))});
      EXPECT_EQ(targetTrack.published.state, kTracking) << "frame " << k;
    }
    return worst;
  }

  void Record(RotationRates& rates, const Pose& pose) {
    const std::array<int16_t, 3> counts = rates.Counts(pose.azimuth, pose.elevation);
    CANMessage m;
    m.SetId(MSG_ROTATION_RATES);
    for (int i = 0; i < 3; ++i) m.SetUInt16(2 * i, static_cast<uint16_t>(counts[i]));
    m.SetLength(6);
    HandleHeadMessage(m);
  }

  // The frame showing `pose` now, handed off 100 ms later.
  void Show(const Pose& pose) {
    cv::Mat grey;
    cv::cvtColor(view.Render(pose.azimuth, pose.elevation), grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, trackerImages.currentFrame, cv::COLOR_GRAY2BGR);
    const uint32_t shown = fakeNow;
    HandOverOnFakeClock(100);
    step->Track(HandedOverFrame(camera.width, camera.height));
    fakeNow = shown;
  }

  std::unique_ptr<TrackingStep> step;
  const CameraModel camera = TrackerCamera();
  const SceneView view{camera, WorldTarget{}};
};

struct TurnCase {
  const char* name;
  HeadPath head;
};

TEST_F(CompensationTest, MarkerLandsWhereTheStillTargetAppearsWhileTheHeadTurns) {
  const TurnCase cases[] = {
      {"pan right at 5 deg/s",
       [](double t) {
         return Pose{-2 - 5 * t, 1};
       }},
      {"tilt up at 5 deg/s",
       [](double t) {
         return Pose{1, 2 - 5 * t};
       }},
      {"pan left at 10 deg/s with the head raised",
       [](double t) {
         return Pose{-3 + 10 * t, -2};
       }},
      {"swinging on both axes",
       [](double t) {
         return Pose{2 * std::sin(2 * t), 1.5 * std::cos(3 * t) - 1.5};
       }},
  };
  for (int mode : {0, 1}) {
    for (const TurnCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode ? ", robust mode" : ", exact mode"));
      parameters.tracker_mode = mode;
      // The robust mode's box also carries its last match's sub-pixel error
      // and the scene shift that the rotation leaves, read at an eighth of the frame.
      EXPECT_LE(Run(c.head, 8), mode == 0 ? 2.0 : 3.0);
      TearDown();
      SetUp();
    }
  }
}

TEST_F(CompensationTest, WithCompensationOffTheMarkerStaysBehind) {
  parameters.rotation_compensation = 0;
  StartTemplate(camera.width, camera.height);
  EXPECT_GT(Run([](double t) { return Pose{-2 - 5 * t, 1}; }, 4), 10.0);  // 16 px a frame at 5 deg/s
}

}  // namespace
