/*
 * Pins the steps GenerateGridOffsets gives from one calibration point to the next: the exact list
 * for nine points, and the reach of their running sum for 25.
 */
#include <gtest/gtest.h>

#include "calibration/GridOffsets.h"

namespace {

TEST(GridOffsets, NinePointsSpiralAroundTheStart) {
  const double s = 0.35156, e = s * 0.8181818181818182;
  const GridOffsets g = GenerateGridOffsets(9, s);
  EXPECT_EQ(g.azimuth, (std::vector<double>{s, 0, -s, -s, 0, 0, s, s, s}));
  EXPECT_EQ(g.elevation, (std::vector<double>{0, -e, 0, 0, e, e, 0, 0, 0}));
}

TEST(GridOffsets, MovesOf25PointsStayInAFiveByFiveSquare) {
  const GridOffsets g = GenerateGridOffsets(25, 1.0);
  double az = 0, el = 0, minAz = 0, maxAz = 0, minEl = 0, maxEl = 0;
  // 25 points have 24 moves between them; a further one could leave the square, as the ninth does
  // above.
  for (int i = 0; i < 24; ++i) {
    az += g.azimuth[i];
    el += g.elevation[i];
    minAz = std::min(minAz, az), maxAz = std::max(maxAz, az);
    minEl = std::min(minEl, el), maxEl = std::max(maxEl, el);
  }
  EXPECT_DOUBLE_EQ(maxAz - minAz, 4);
  EXPECT_DOUBLE_EQ(maxEl - minEl, 4 * 0.8181818181818182);
  EXPECT_TRUE(GenerateGridOffsets(0, 1.0).azimuth.empty());
}

}  // namespace
