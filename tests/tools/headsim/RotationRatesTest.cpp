#include <gtest/gtest.h>

#include "head/RotationHistory.h"
#include "tools/headsim/RotationRates.h"
#include "tools/headsim/SceneView.h"

namespace {

// A camera whose principal point is the frame's centre, as the tracker's
// pinhole has it.
CameraModel CentredCamera() {
  CameraModel c;
  c.cx = c.width / 2.0, c.cy = c.height / 2.0;
  return c;
}

Matrix3 SlotOf(const std::array<int16_t, 3>& counts) {
  return SlotMatrix(counts[1] * kRateDegreesPerCount, counts[0] * kRateDegreesPerCount,
                    counts[2] * kRateDegreesPerCount);
}

// Where the tracker's warp puts a world point seen before the move, against
// where the camera sees it after, in pixels.
void ExpectWarpFollowsTheView(const SceneView& view, const Matrix3& turn, double az0, double el0, double az1,
                              double el1, const char* name) {
  const CameraModel& c = view.camera();
  for (const cv::Point2d& world :
       {cv::Point2d(az0, el0), cv::Point2d(az0 + 4, el0 - 3), cv::Point2d(az1 - 5, el1 + 4)}) {
    const cv::Point2d before = view.Project(world.x, world.y, az0, el0);
    const cv::Point2d after = view.Project(world.x, world.y, az1, el1);
    const ImagePoint p = WarpPoint(before.y, before.x, turn, c.fx, c.fy, c.width, c.height);
    EXPECT_NEAR(p.col, after.x, 1.0) << name << " world " << world;  // WarpPoint truncates
    EXPECT_NEAR(p.row, after.y, 1.0) << name << " world " << world;
  }
}

struct MoveCase {
  const char* name;
  double az0, el0, az1, el1;
};

// The simulated head's messages, read in the tracker's convention, turn the
// picture exactly as the simulated camera sees it turn.
TEST(RotationRates, OneMessageMatchesTheTrackersConvention) {
  const SceneView view(CentredCamera(), WorldTarget{});
  const MoveCase cases[] = {
      {"pan left", 0, 0, 1, 0},
      {"pan right", 0, 0, -1.5, 0},
      {"tilt down", 0, 0, 0, 1},
      {"tilt up", 2, 3, 2, 1},
      {"pan at a raised head carries roll", 0, -15, 2, -15},
      {"pan and tilt together", -3, 8, -1, 6.5},
  };
  for (const MoveCase& c : cases) {
    RotationRates rates(c.az0, c.el0);
    ExpectWarpFollowsTheView(view, SlotOf(rates.Counts(c.az1, c.el1)), c.az0, c.el0, c.az1, c.el1, c.name);
  }
}

TEST(RotationRates, PanExampleAndNoRollAtTheHorizon) {
  RotationRates rates(0, 0);
  const std::array<int16_t, 3> counts = rates.Counts(0.5, 0);
  EXPECT_EQ(counts[0], 1365);
  EXPECT_EQ(counts[1], 0);
  EXPECT_EQ(counts[2], 0);
  RotationRates raised(0, -20);
  EXPECT_NE(raised.Counts(1, -20)[2], 0);
}

// Two hundred small messages, each rounded to whole counts, still add up to
// the whole move: the rounding is carried, not lost.
TEST(RotationRates, ManyMessagesComposeWithoutDrift) {
  const SceneView view(CentredCamera(), WorldTarget{});
  RotationRates rates(0, 5);
  Matrix3 total = IdentityMatrix();
  double az = 0, el = 5;
  for (int i = 0; i < 200; ++i) {
    az += 0.0501, el -= 0.0203;
    total = Multiply(SlotOf(rates.Counts(az, el)), total);
  }
  ExpectWarpFollowsTheView(view, total, 0, 5, az, el, "200 steps");
}

}  // namespace
