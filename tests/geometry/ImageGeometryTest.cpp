/*
 * Checks that WarpPoint leaves a pixel in place under the identity matrix, and that it returns the
 * input point when a zero or NaN focal length or a degenerate matrix gives no usable result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/ImageGeometry.h"

namespace {

TEST(WarpPoint, IdentityKeepsThePointUpToTruncation) {
  const double W = 704, H = 576, f = 12;
  for (int row : {0, 1, 137, 288, 575}) {
    for (int col : {0, 1, 332, 352, 703}) {
      const ImagePoint p = WarpPoint(row, col, IdentityMatrix(), W * f / 32, H * f / 24, W, H);
      // A result a hair below the whole number, such as 136.9999, is cut to 136, so one less is
      // accepted but one more is not.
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
