#pragma once
// Image points and the 3 x 3 rotations that move them, shared by the head's
// rotation history and the tracker's prediction. Pure maths: no state, no threads.

#include <array>

using Matrix3 = std::array<std::array<double, 3>, 3>;

Matrix3 IdentityMatrix();
Matrix3 Multiply(const Matrix3& a, const Matrix3& b);

struct ImagePoint {
  int row = 0;
  int col = 0;
};

// Maps an image point through R with a pinhole of focal lengths fx, fy (pixels)
// centred on (W/2, H/2). Without a usable focal length (0 or not a number),
// or when the mapped point has no integer place, the point stays unmoved.
ImagePoint WarpPoint(double row, double col, const Matrix3& R, double fx, double fy, double W, double H);
