#include "tools/headsim/RotationRates.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/headsim/SceneView.h"

namespace {

// The rotation vector of a rotation matrix (radians), for turns below 180 degrees.
cv::Vec3d Logarithm(const cv::Matx33d& m) {
  const cv::Vec3d skew(m(2, 1) - m(1, 2), m(0, 2) - m(2, 0), m(1, 0) - m(0, 1));
  const double angle = std::acos(std::clamp((cv::trace(m) - 1) / 2, -1.0, 1.0));
  return angle < 1e-9 ? skew * 0.5 : skew * (angle / (2 * std::sin(angle)));
}

cv::Matx33d Exponential(const cv::Vec3d& v) {
  const double angle = cv::norm(v);
  if (angle == 0) return cv::Matx33d::eye();
  const cv::Vec3d k = v / angle;
  const cv::Matx33d K(0, -k[2], k[1], k[2], 0, -k[0], -k[1], k[0], 0);
  return cv::Matx33d::eye() + std::sin(angle) * K + (1 - std::cos(angle)) * K * K;
}

}  // namespace

RotationRates::RotationRates(double azimuth, double elevation) : reported_(CameraToWorld(azimuth, elevation)) {}

std::array<int16_t, 3> RotationRates::Counts(double azimuth, double elevation) {
  // The matrix that takes a ray in the reported camera axes to the present
  // ones, and its rotation vector (tilt, pan, roll) in radians.
  const cv::Matx33d turn = CameraToWorld(azimuth, elevation).t() * reported_;
  const cv::Vec3d vector = Logarithm(turn);
  std::array<int16_t, 3> counts{};
  const int order[3] = {1, 0, 2};
  cv::Vec3d sent;
  for (int i = 0; i < 3; ++i) {
    const double degrees = vector[order[i]] * 180.0 / std::numbers::pi;
    counts[i] = static_cast<int16_t>(std::clamp(std::lround(degrees / kRateDegreesPerCount), -32768L, 32767L));
    sent[order[i]] = counts[i] * kRateDegreesPerCount * std::numbers::pi / 180.0;
  }
  reported_ = reported_ * Exponential(sent).t();
  return counts;
}
