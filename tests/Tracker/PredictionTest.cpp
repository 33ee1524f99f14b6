#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Tracker/Prediction.h"
#include "head/RotationHistory.h"
#include "platform/Tick.h"

namespace {

struct Recorded {
  uint32_t stamp;
  int dr;
  int dc;
};

struct ShiftCase {
  const char* name;
  std::vector<Recorded> history;  // oldest first
  uint32_t tNow, tPrev;
  int skip, length;
  Shift expected;
};

std::vector<Recorded> Steady(int n, int dr, int dc, uint32_t first = 1000, uint32_t step = 100) {
  std::vector<Recorded> h;
  h.reserve(n);
  for (int i = 0; i < n; ++i) h.push_back({first + step * i, dr, dc});
  return h;
}

TEST(PredictShift, Cases) {
  std::vector<Recorded> hiddenRecent = Steady(6, 0, 3);
  hiddenRecent.push_back({1600, 0, 40});
  hiddenRecent.push_back({1700, 0, 40});
  const ShiftCase cases[] = {
      {"six recorded", Steady(6, 0, 3), 2000, 1900, 0, 5, {0, 3}},
      {"five recorded, oldest pairs with an unused slot", Steady(5, 0, 3), 2000, 1900, 0, 5, {0, 2}},
      {"rows and negative shifts", Steady(6, -4, 0), 2000, 1900, 0, 5, {-4, 0}},
      {"scaled by the frame interval", Steady(6, 0, 3), 2000, 1800, 0, 5, {0, 6}},
      {"frames 40 ms apart", Steady(6, 0, 3), 2000, 1960, 0, 5, {0, 0}},
      {"frames exactly 50 ms apart", Steady(6, 0, 3), 2000, 1950, 0, 5, {0, 0}},
      {"frames 51 ms apart", Steady(6, 0, 30), 2000, 1949, 0, 5, {0, 15}},
      {"frames 5 s apart", Steady(6, 0, 3), 7000, 2000, 0, 5, {0, 0}},
      {"frames 4200 ms apart", Steady(6, 0, 3), 6200, 2000, 0, 5, {0, 0}},
      {"nothing recorded", {}, 2000, 1900, 0, 5, {0, 0}},
      {"one recorded, skip 0", Steady(1, 0, 3), 2000, 1900, 0, 5, {0, 0}},
      {"three recorded, skip 2", Steady(3, 0, 3), 2000, 1900, 2, 5, {0, 0}},
      {"newest two passed over while lost", hiddenRecent, 2000, 1900, 2, 5, {0, 3}},
      {"length limits the mean", hiddenRecent, 2000, 1900, 0, 2, {0, 40}},
      {"predict_length 0", Steady(6, 0, 3), 2000, 1900, 0, 0, {0, 0}},
  };
  for (const ShiftCase& c : cases) {
    ResetDisplacements();
    for (const Recorded& r : c.history) RecordDisplacement(r.stamp, 100 + r.dr, 200 + r.dc, 100, 200);
    const Shift s = PredictShift(c.tNow, c.tPrev, c.skip, c.length);
    EXPECT_EQ(s.row, c.expected.row) << c.name;
    EXPECT_EQ(s.col, c.expected.col) << c.name;
  }
}

TEST(PredictShift, HistoryWrapsAfterThirtyTwoRecords) {
  ResetDisplacements();
  for (int i = 0; i < 40; ++i) RecordDisplacement(1000 + 100 * i, 0, i < 35 ? 50 : 2, 0, 0);
  EXPECT_EQ(PredictShift(5000, 4900, 0, 5).col, 2);
  EXPECT_EQ(PredictShift(5000, 4900, 0, 10).col, 26);  // (5 x 2 + 5 x 50) / 10
}

TEST(PredictShift, EqualStampsGiveNoShiftInsteadOfOverflow) {
  ResetDisplacements();
  RecordDisplacement(1000, 0, 3, 0, 0);
  RecordDisplacement(1000, 5, 0, 0, 0);
  const Shift s = PredictShift(2000, 1900, 0, 1);  // 5 / 0 and 0 / 0
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 0);
}

uint32_t fakeNow = 0;
uint32_t FakeTick() { return fakeNow; }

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
    ResetRotationHistory(false);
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
const double kDegreePx = kF * std::tan(M_PI / 180);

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
      {"tilt 2 deg up", -2, 0, 0, 288, 352, 288 + kF * std::tan(2 * M_PI / 180), 352},
      {"roll 90 deg anticlockwise: right of centre goes below", 0, 0, 90, 288, 452, 388, 352},
      {"roll 90 deg: below the centre goes left", 0, 0, 90, 388, 352, 288, 252},
      {"roll keeps the centre", 0, 0, 30, 288, 352, 288, 352},
      {"pan off centre follows the pinhole", 0, 1, 0, 288, 652, 288,
       352 + kF * std::tan(std::atan(300 / kF) + M_PI / 180)},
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
  ResetRotationHistory(true);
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
  ResetRotationHistory(true);
  push(2010, 0, 3, 0);
  push(2020, 3, 0, 0);
  const ImagePoint p = WarpPoint(kH / 2, kW / 2, ComposeRotation(2000, 2100), kF, kF, kW, kH);
  const double pan = 3 * M_PI / 180;
  // After the pan the ray is at (sin 3, 0, cos 3); the tilt then turns it
  // about x by +3 degrees: y' = -sin 3 cos 3, z' = cos 3 cos 3.
  EXPECT_NEAR(p.col, kW / 2 + kF * std::sin(pan) / (std::cos(pan) * std::cos(pan)), 1.0);
  EXPECT_NEAR(p.row, kH / 2 - kF * std::tan(pan), 1.0);
  SetTickSource(nullptr);
  DisableRotationHistory();
}

TEST(WarpPoint, IdentityKeepsThePointUpToTruncation) {
  const double W = 704, H = 576, f = 12;
  for (int row : {0, 1, 137, 288, 575}) {
    for (int col : {0, 1, 332, 352, 703}) {
      const ImagePoint p = WarpPoint(row, col, IdentityMatrix(), W * f / 32, H * f / 24, W, H);
      EXPECT_TRUE(p.row == row || p.row == row - 1) << row;
      EXPECT_TRUE(p.col == col || p.col == col - 1) << col;
    }
  }
}

TEST(WarpPoint, WithoutAUsableFocalLengthThePointStays) {
  const double W = 704, H = 576, nan = std::nan("");
  Matrix3 turn = IdentityMatrix();
  turn[0][2] = 0.1;  // a small pan
  const struct {
    double fx, fy;
    Matrix3 R;
  } cases[] = {
      {0, 0, turn},     {0, 300, turn},        {nan, nan, turn},
      {nan, 300, turn}, {300, 300, Matrix3{}},  // a ray mapped to infinity
  };
  for (const auto& c : cases) {
    const ImagePoint p = WarpPoint(137, 332, c.R, c.fx, c.fy, W, H);
    EXPECT_EQ(p.row, 137) << c.fx << " " << c.fy;
    EXPECT_EQ(p.col, 332) << c.fx << " " << c.fy;
  }
  EXPECT_NE(WarpPoint(137, 332, turn, 300, 300, W, H).col, 332) << "a usable focal length still moves the point";
}

}  // namespace
