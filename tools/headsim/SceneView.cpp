#include "tools/headsim/SceneView.h"

#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kDeg = M_PI / 180.0;

// Camera ray (x right, y down, z forward) turned by the head: tilt down by el,
// then pan left by az.
cv::Vec3d ToWorld(cv::Vec3d d, double az, double el) {
  const double y1 = d[1] * std::cos(el) + d[2] * std::sin(el);
  const double z1 = -d[1] * std::sin(el) + d[2] * std::cos(el);
  const double x1 = d[0];
  return {x1 * std::cos(az) - z1 * std::sin(az), y1, x1 * std::sin(az) + z1 * std::cos(az)};
}

cv::Vec3d ToCamera(cv::Vec3d w, double az, double el) {
  const double x1 = w[0] * std::cos(az) + w[2] * std::sin(az);
  const double z1 = -w[0] * std::sin(az) + w[2] * std::cos(az);
  return {x1, w[1] * std::cos(el) - z1 * std::sin(el), w[1] * std::sin(el) + z1 * std::cos(el)};
}

}  // namespace

SceneView::SceneView(const CameraModel& camera, const WorldTarget& target, unsigned seed, double rangeDegrees)
    : camera_(camera), range_(rangeDegrees) {
  // Enough texels per degree that the camera never magnifies the texture much.
  pixelsPerDegree_ = std::max(10.0, std::ceil(camera.fx * kDeg));
  const int size = static_cast<int>(2 * range_ * pixelsPerDegree_);
  cv::RNG rng(seed);
  cv::Mat noise(size, size, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), pixelsPerDegree_ / 8);
  cv::normalize(noise, noise, 60, 190, cv::NORM_MINMAX);
  // A target with a strong corner at its centre, about 1.2 degrees wide: two
  // bright and two dark quadrants that keep the background's texture, as a
  // real target has, so the tracker finds gradients all over its window.
  const int half = static_cast<int>(0.6 * pixelsPerDegree_);
  const cv::Point centre(static_cast<int>((range_ - target.azimuth) * pixelsPerDegree_),
                         static_cast<int>((range_ + target.elevation) * pixelsPerDegree_));
  const auto shade = [&](int x, int y, double low) {
    cv::Mat quadrant = noise(cv::Rect(x, y, half, half));
    const double scale = 70.0 / 130.0;  // the texture's 60..190 into low..low+70
    quadrant.convertTo(quadrant, -1, scale, low - 60 * scale);
  };
  shade(centre.x - half, centre.y - half, 175);
  shade(centre.x, centre.y, 175);
  shade(centre.x, centre.y - half, 10);
  shade(centre.x - half, centre.y, 10);
  cv::cvtColor(noise, panorama_, cv::COLOR_GRAY2BGR);
}

cv::Mat SceneView::Render(double azimuth, double elevation) const {
  const double az = azimuth * kDeg, el = elevation * kDeg;
  cv::Mat mapX(camera_.height, camera_.width, CV_32FC1), mapY(camera_.height, camera_.width, CV_32FC1);
  for (int v = 0; v < camera_.height; ++v) {
    float* mx = mapX.ptr<float>(v);
    float* my = mapY.ptr<float>(v);
    for (int u = 0; u < camera_.width; ++u) {
      const cv::Vec3d w = ToWorld({(u - camera_.cx) / camera_.fx, (v - camera_.cy) / camera_.fy, 1.0}, az, el);
      const double lon = std::atan2(-w[0], w[2]) / kDeg;                   // grows to the left
      const double lat = std::atan2(w[1], std::hypot(w[0], w[2])) / kDeg;  // grows downwards
      mx[u] = static_cast<float>((range_ - lon) * pixelsPerDegree_);
      my[u] = static_cast<float>((range_ + lat) * pixelsPerDegree_);
    }
  }
  cv::Mat frame;
  cv::remap(panorama_, frame, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(128));
  return frame;
}

cv::Point2d SceneView::Project(double worldAzimuth, double worldElevation, double azimuth, double elevation) const {
  const double lon = worldAzimuth * kDeg, lat = worldElevation * kDeg;
  const cv::Vec3d w(-std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat));
  const cv::Vec3d c = ToCamera(w, azimuth * kDeg, elevation * kDeg);
  return {camera_.cx + camera_.fx * c[0] / c[2], camera_.cy + camera_.fy * c[1] / c[2]};
}
