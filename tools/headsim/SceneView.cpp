#include "tools/headsim/SceneView.h"

#include <cmath>
#include <numbers>
#include <opencv2/imgproc.hpp>

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

cv::Mat Texture(int size, double pixelsPerDegree, cv::RNG& rng) {
  cv::Mat noise(size, size, CV_8UC1);
  rng.fill(noise, cv::RNG::UNIFORM, 0, 255);
  cv::GaussianBlur(noise, noise, cv::Size(0, 0), pixelsPerDegree / 8);
  cv::normalize(noise, noise, 60, 190, cv::NORM_MINMAX);
  return noise;
}

cv::Vec3d WorldDirection(double azimuth, double elevation) {
  const double lon = azimuth * kDeg, lat = elevation * kDeg;
  return {-std::sin(lon) * std::cos(lat), std::sin(lat), std::cos(lon) * std::cos(lat)};
}

}  // namespace

cv::Matx33d CameraToWorld(double azimuth, double elevation) {
  const double a = azimuth * kDeg, e = elevation * kDeg;
  const cv::Matx33d tilt(1, 0, 0, 0, std::cos(e), std::sin(e), 0, -std::sin(e), std::cos(e));
  const cv::Matx33d pan(std::cos(a), 0, -std::sin(a), 0, 1, 0, std::sin(a), 0, std::cos(a));
  return pan * tilt;
}

double AngleOffAxis(double worldAzimuth, double worldElevation, double azimuth, double elevation) {
  const cv::Vec3d axis = CameraToWorld(azimuth, elevation) * cv::Vec3d(0, 0, 1);
  return std::acos(std::clamp(axis.dot(WorldDirection(worldAzimuth, worldElevation)), -1.0, 1.0)) / kDeg;
}

SceneView::SceneView(const CameraModel& camera, const WorldTarget& target, unsigned seed, double rangeDegrees)
    : camera_(camera), target_(target), range_(rangeDegrees) {
  // Enough texels per degree that the camera never magnifies the texture much.
  pixelsPerDegree_ = std::max(10.0, std::ceil(camera.fx * kDeg));
  cv::RNG rng(seed);
  const cv::Mat noise = Texture(static_cast<int>(2 * range_ * pixelsPerDegree_), pixelsPerDegree_, rng);
  cv::cvtColor(noise, panorama_, cv::COLOR_GRAY2BGR);
  // The target has a texture of its own, drawn apart from the panorama, as a
  // real object has, so nothing of the background where it starts travels
  // with it; and a strong corner at its centre (two bright and two dark
  // quadrants) so the tracker finds gradients all over its window.
  const int half = std::max(2, static_cast<int>(target.size / 2 * pixelsPerDegree_));
  cv::Mat texture = Texture(2 * half, pixelsPerDegree_, rng);
  const auto shade = [&](int x, int y, double low) {
    cv::Mat quadrant = texture(cv::Rect(x, y, half, half));
    const double scale = 70.0 / 130.0;  // the texture's 60..190 into low..low+70
    quadrant.convertTo(quadrant, -1, scale, low - 60 * scale);
  };
  shade(0, 0, 175);
  shade(half, half, 175);
  shade(half, 0, 10);
  shade(0, half, 10);
  cv::cvtColor(texture, targetTexture_, cv::COLOR_GRAY2BGR);
}

cv::Mat SceneView::Render(double azimuth, double elevation) const {
  return Render(azimuth, elevation, target_.azimuth, target_.elevation);
}

cv::Mat SceneView::Render(double azimuth, double elevation, double targetAzimuth, double targetElevation) const {
  // The maps from frame to panorama and target texture are smooth, so they
  // are worked out at the centre of every 4 x 4 block and interpolated: a
  // sixteenth of the trigonometry, and still far below a texel of error.
  constexpr int kBlock = 4;
  const cv::Matx33d toWorld = CameraToWorld(azimuth, elevation);
  const cv::Size size(camera_.width, camera_.height);
  const cv::Size coarse((size.width + kBlock - 1) / kBlock, (size.height + kBlock - 1) / kBlock);
  cv::Mat mapX(coarse, CV_32FC1), mapY(coarse, CV_32FC1), targetX(coarse, CV_32FC1), targetY(coarse, CV_32FC1);
  const double halfTarget = targetTexture_.cols / 2.0;
  for (int j = 0; j < coarse.height; ++j) {
    const double v = kBlock * j + (kBlock - 1) / 2.0;
    for (int i = 0; i < coarse.width; ++i) {
      const double u = kBlock * i + (kBlock - 1) / 2.0;
      const cv::Vec3d w = toWorld * cv::Vec3d((u - camera_.cx) / camera_.fx, (v - camera_.cy) / camera_.fy, 1.0);
      const double lon = std::atan2(-w[0], w[2]) / kDeg;                   // grows to the left
      const double lat = std::atan2(w[1], std::hypot(w[0], w[2])) / kDeg;  // grows downwards
      mapX.at<float>(j, i) = static_cast<float>((range_ - lon) * pixelsPerDegree_);
      mapY.at<float>(j, i) = static_cast<float>((range_ + lat) * pixelsPerDegree_);
      targetX.at<float>(j, i) = static_cast<float>(halfTarget - (lon - targetAzimuth) * pixelsPerDegree_);
      targetY.at<float>(j, i) = static_cast<float>(halfTarget + (lat - targetElevation) * pixelsPerDegree_);
    }
  }
  for (cv::Mat* map : {&mapX, &mapY, &targetX, &targetY}) {
    cv::Mat full;
    cv::resize(*map, full, cv::Size(coarse.width * kBlock, coarse.height * kBlock), 0, 0, cv::INTER_LINEAR);
    *map = full(cv::Rect(cv::Point(0, 0), size));
  }
  cv::Mat frame;
  cv::remap(panorama_, frame, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(128));
  cv::remap(targetTexture_, frame, targetX, targetY, cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
  return frame;
}

cv::Point2d ProjectDirection(const CameraModel& camera, double worldAzimuth, double worldElevation, double azimuth,
                             double elevation) {
  const cv::Vec3d c = CameraToWorld(azimuth, elevation).t() * WorldDirection(worldAzimuth, worldElevation);
  return {camera.cx + camera.fx * c[0] / c[2], camera.cy + camera.fy * c[1] / c[2]};
}

cv::Point2d DirectionOfPixel(const CameraModel& camera, cv::Point2d pixel, double azimuth, double elevation) {
  const cv::Vec3d w = CameraToWorld(azimuth, elevation) *
                      cv::Vec3d((pixel.x - camera.cx) / camera.fx, (pixel.y - camera.cy) / camera.fy, 1.0);
  return {std::atan2(-w[0], w[2]) / kDeg, std::atan2(w[1], std::hypot(w[0], w[2])) / kDeg};
}

cv::Point2d SceneView::Project(double worldAzimuth, double worldElevation, double azimuth, double elevation) const {
  return ProjectDirection(camera_, worldAzimuth, worldElevation, azimuth, elevation);
}
