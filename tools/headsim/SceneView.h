#pragma once
// The simulated camera's view of a synthetic world: a textured panorama on the
// sphere around the head, holding one target, seen through a pinhole camera
// matrix K at the head's azimuth and elevation. Angles follow the tracker's
// conventions: azimuth grows to the left, elevation grows downwards, so a head
// turned to a lower azimuth sees the world move to the left.

#include <opencv2/core.hpp>

struct CameraModel {
  double fx = 1500, fy = 1500;  // pixels
  double cx = 312, cy = 248;    // principal point, pixels
  int width = 704, height = 576;
};

struct WorldTarget {
  double azimuth = 0;    // degrees, where the target's centre corner lies
  double elevation = 0;  // degrees
};

class SceneView {
 public:
  // seed makes the texture repeatable; the panorama spans +-range degrees.
  SceneView(const CameraModel& camera, const WorldTarget& target, unsigned seed = 7, double rangeDegrees = 40);

  // The 8-bit colour frame the camera sees with the head at (az, el) degrees.
  cv::Mat Render(double azimuth, double elevation) const;

  // Image position (column, row) of a world direction with the head at (az, el).
  cv::Point2d Project(double worldAzimuth, double worldElevation, double azimuth, double elevation) const;

  const CameraModel& camera() const { return camera_; }

 private:
  CameraModel camera_;
  double pixelsPerDegree_;
  double range_;
  cv::Mat panorama_;
};
