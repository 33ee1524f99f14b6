#include "geometry/ImageGeometry.h"

#include <climits>
#include <cmath>

Matrix3 IdentityMatrix() { return Matrix3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
  Matrix3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) r[i][j] += a[i][k] * b[k][j];
    }
  }
  return r;
}

ImagePoint WarpPoint(double row, double col, const Matrix3& R, double fx, double fy, double W, double H) {
  const ImagePoint unmoved{static_cast<int>(row), static_cast<int>(col)};
  // No focal length (0, or none in an empty zoom table) gives no ray to rotate.
  if (!std::isfinite(fx) || !std::isfinite(fy) || fx == 0 || fy == 0) return unmoved;
  double g = (col - W / 2) / fx;
  double h = (row - H / 2) / fy;
  double l = g * R[2][0] + h * R[2][1] + R[2][2];
  const double c = (g * R[0][0] + h * R[0][1] + R[0][2]) * fx / l + W / 2;
  const double r = (g * R[1][0] + h * R[1][1] + R[1][2]) * fy / l + H / 2;
  // A ray turned behind the camera, or beyond any int, has no place in the image.
  const auto fits = [](double v) { return std::isfinite(v) && std::fabs(v) < INT_MAX; };
  if (!fits(c) || !fits(r)) return unmoved;
  return {static_cast<int>(r), static_cast<int>(c)};
}
