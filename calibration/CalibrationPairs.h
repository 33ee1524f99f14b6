#pragma once
// The pairs of measured points that the fit and the focal-length selection
// work on. Image positions are normalised with the fit's geometry (a 704 x 576
// image, tracking-window offset 40 pixels, scale 352):
//   x = (40 + column - 352) / 352,  y = (40 + row - 288) / 352,
// and a pair's angle is the planar distance of its two head positions,
//   theta = sqrt((azimuth_a - azimuth_b)^2 + (elevation_a - elevation_b)^2) degrees,
// which the angle between the two viewing rays must equal.

#include <cstddef>
#include <vector>

#include "calibration/MeasurementFiles.h"

inline constexpr double kImageScale = 352.0;
inline constexpr double kHalfWidth = 352.0;
inline constexpr double kHalfHeight = 288.0;
inline constexpr double kWindowOffset = 40.0;
// The fit's degrees-to-radians factor: the pair angles are defined with this
// short pi, not the library's, and the fit's choices follow from it. Do not
// "correct" it.
inline constexpr double kPi = 3.14159265;

struct NormalisedPoint {
  double x = 0, y = 0;  // third coordinate 1
};

struct CalibrationPairs {
  std::vector<NormalisedPoint> points;  // one per record
  std::vector<int> first, second;       // records a < b of each pair
  std::vector<double> theta;            // degrees
  std::vector<double> cosine;           // cos(theta * kPi / 180)

  size_t Count() const { return theta.size(); }
  const NormalisedPoint& A(size_t i) const { return points[first[i]]; }
  const NormalisedPoint& B(size_t i) const { return points[second[i]]; }
};

// All pairs (a, b), a < b, of the records in the order a = 0, 1, ...,
// b = a + 1, ...; prints their number P as " P " on standard error.
CalibrationPairs PreparePairs(const std::vector<MeasurementRecord>& records);
