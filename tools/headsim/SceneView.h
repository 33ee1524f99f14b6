#pragma once
// The simulated camera's view of a synthetic world: a textured panorama on the
// sphere around the head and one textured target in front of it, seen through
// a pinhole camera matrix K at the head's azimuth and elevation. Angles follow
// the tracker's conventions: azimuth grows to the left, elevation grows
// downwards, so a head turned to a lower azimuth sees the world move to the left.

#include <opencv2/core.hpp>

struct CameraModel {
  double fx = 1500, fy = 1500;  // pixels
  double cx = 312, cy = 248;    // principal point, pixels
  int width = 704, height = 576;
};

struct WorldTarget {
  double azimuth = 0;    // degrees, where the target's centre corner lies
  double elevation = 0;  // degrees
  double size = 1.2;     // degrees across
};

// The head's camera in the world: columns are the camera's axes (x right,
// y down, z forward) in world axes, for a head tilted down by `elevation`,
// then panned left by `azimuth` (degrees).
cv::Matx33d CameraToWorld(double azimuth, double elevation);

// The angle in degrees between the optical axis of the head at (az, el) and
// the world direction (worldAz, worldEl).
double AngleOffAxis(double worldAzimuth, double worldElevation, double azimuth, double elevation);

// Image position (column, row) of a world direction with the head at (az, el),
// and the world direction (azimuth, elevation) seen at an image position.
cv::Point2d ProjectDirection(const CameraModel& camera, double worldAzimuth, double worldElevation, double azimuth,
                             double elevation);
cv::Point2d DirectionOfPixel(const CameraModel& camera, cv::Point2d pixel, double azimuth, double elevation);

class SceneView {
 public:
  // seed makes the textures repeatable; the panorama spans +-range degrees.
  SceneView(const CameraModel& camera, const WorldTarget& target, unsigned seed = 7, double rangeDegrees = 40);

  // The 8-bit colour frame the camera sees with the head at (az, el) degrees
  // and the target at its own place, or at (targetAz, targetEl).
  cv::Mat Render(double azimuth, double elevation) const;
  cv::Mat Render(double azimuth, double elevation, double targetAzimuth, double targetElevation) const;

  // Image position (column, row) of a world direction with the head at (az, el).
  cv::Point2d Project(double worldAzimuth, double worldElevation, double azimuth, double elevation) const;

  const CameraModel& camera() const { return camera_; }

 private:
  CameraModel camera_;
  WorldTarget target_;
  double pixelsPerDegree_;
  double range_;
  cv::Mat panorama_;
  cv::Mat targetTexture_;
};
