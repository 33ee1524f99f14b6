#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "head/RotationHistory.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "testkit/FakeClock.h"

namespace {

// Resets the history with rotation_compensation as given, which the reset takes.
void ResetHistory(bool fromAngles) {
  parameters.rotation_compensation = fromAngles ? 1 : 0;
  ResetRotationHistory();
}

struct ComposeCase {
  const char* name;
  int pushes;
  uint32_t after, upTo;
};

// The slots keep the identity they were reset to, so every composition is the
// identity; what matters is that every window, including one that wraps past
// slot 0 or spans the whole history, is walked and ends.
TEST(ComposeRotation, IdentitySlotsOverEveryWindow) {
  SetTickSource(&FakeTick);
  const ComposeCase cases[] = {
      {"empty history", 0, 0, 1000},
      {"window inside the history", 10, 1020, 1060},
      {"window newer than every stamp", 10, 5000, 6000},
      {"window older than every stamp", 10, 0, 500},
      {"write index back at 0, slots 199, 198, ...", 200, 1100, 2900},
      {"full history wrapped twice", 450, 0, 0xFFFFFFFFu},
  };
  for (const ComposeCase& c : cases) {
    ResetHistory(false);
    for (int i = 0; i < c.pushes; ++i) {
      fakeNow = 1000 + 10 * i;
      PushRotation(1.0, 2.0, 3.0);
    }
    EXPECT_EQ(ComposeRotation(c.after, c.upTo), IdentityMatrix()) << c.name;
  }
  DisableRotationHistory();
  PushRotation(1.0, 2.0, 3.0);
  EXPECT_EQ(ComposeRotation(0, 0xFFFFFFFFu), IdentityMatrix());
  SetTickSource(nullptr);
}

// A 704 x 576 frame seen with fx = fy = 1500 px: one degree is 26.18 px at
// the centre. Where a point of the frame before a turn is found after it.
constexpr double kW = 704, kH = 576, kF = 1500;
const double kDegreePx = kF * std::tan(std::numbers::pi / 180);

struct TurnCase {
  const char* name;
  double tilt, pan, roll;
  double row, col;          // before the turn
  double wantRow, wantCol;  // after it
};

TEST(SlotMatrix, KnownTurnsMoveThePictureTheOtherWay) {
  const TurnCase cases[] = {
      {"no turn", 0, 0, 0, 100, 500, 100, 500},
      {"pan 1 deg left: the scene moves right", 0, 1, 0, 288, 352, 288, 352 + kDegreePx},
      {"pan 1 deg right", 0, -1, 0, 288, 352, 288, 352 - kDegreePx},
      {"tilt 1 deg down: the scene moves up", 1, 0, 0, 288, 352, 288 - kDegreePx, 352},
      {"tilt 2 deg up", -2, 0, 0, 288, 352, 288 + kF * std::tan(2 * std::numbers::pi / 180), 352},
      {"roll 90 deg anticlockwise: right of centre goes below", 0, 0, 90, 288, 452, 388, 352},
      {"roll 90 deg: below the centre goes left", 0, 0, 90, 388, 352, 288, 252},
      {"roll keeps the centre", 0, 0, 30, 288, 352, 288, 352},
      {"pan off centre follows the pinhole", 0, 1, 0, 288, 652, 288,
       352 + kF * std::tan(std::atan(300 / kF) + std::numbers::pi / 180)},
  };
  for (const TurnCase& c : cases) {
    const ImagePoint p = WarpPoint(c.row, c.col, SlotMatrix(c.tilt, c.pan, c.roll), kF, kF, kW, kH);
    EXPECT_NEAR(p.row, c.wantRow, 1.0) << c.name;  // WarpPoint truncates
    EXPECT_NEAR(p.col, c.wantCol, 1.0) << c.name;
  }
  // Any three angles give a rotation: its transpose is its inverse.
  const Matrix3 m = SlotMatrix(3, -7, 11);
  Matrix3 transposed;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) transposed[i][j] = m[j][i];
  const Matrix3 product = Multiply(m, transposed);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product[i][j], i == j ? 1 : 0, 1e-12);
}

// Records every 10 ms; a frame 100 ms after its predecessor composes the
// records stamped in between, and only those.
TEST(ComposeRotation, RecordsOverOneFrameAddUpToTheFramesTurn) {
  SetTickSource(&FakeTick);
  ResetHistory(true);
  auto push = [](uint32_t at, double tilt, double pan, double roll) {
    fakeNow = at;
    PushRotation(tilt, pan, roll);
  };
  push(1000, 5, 0, 0);  // before the frame: left out
  for (uint32_t t = 1010; t <= 1100; t += 10) push(t, 0, 0.2, 0);
  push(1110, 0, 0, 45);  // after the frame: left out
  const Matrix3 frame = ComposeRotation(1000, 1100);
  const Matrix3 twoDegrees = SlotMatrix(0, 2, 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(frame[i][j], twoDegrees[i][j], 1e-12);

  // Pan then tilt, each 3 degrees: the centre ray, turned left and then down
  // in the camera's own axes, is found up and to the right.
  ResetHistory(true);
  push(2010, 0, 3, 0);
  push(2020, 3, 0, 0);
  const ImagePoint p = WarpPoint(kH / 2, kW / 2, ComposeRotation(2000, 2100), kF, kF, kW, kH);
  const double pan = 3 * std::numbers::pi / 180;
  // After the pan the ray is at (sin 3, 0, cos 3); the tilt then turns it
  // about x by +3 degrees: y' = -sin 3 cos 3, z' = cos 3 cos 3.
  EXPECT_NEAR(p.col, kW / 2 + kF * std::sin(pan) / (std::cos(pan) * std::cos(pan)), 1.0);
  EXPECT_NEAR(p.row, kH / 2 - kF * std::tan(pan), 1.0);
  SetTickSource(nullptr);
  DisableRotationHistory();
}

}  // namespace
