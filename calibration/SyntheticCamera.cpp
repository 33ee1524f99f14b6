#include "calibration/SyntheticCamera.h"

#include <cmath>
#include <numbers>

#include "calibration/GridOffsets.h"
#include "calibration/MeasurementFiles.h"

namespace {

struct Vec3 {
  double x, y, z;
};

double Radians(double degrees) { return degrees * std::numbers::pi / 180; }

// World coordinates: x right, y down, z ahead at azimuth and elevation 0;
// azimuth grows to the left.
Vec3 Direction(double azimuth, double elevation) {
  const double a = -Radians(azimuth), e = Radians(elevation);
  return {std::cos(e) * std::sin(a), -std::sin(e), std::cos(e) * std::cos(a)};
}

// The world direction d in the frame of a camera panned by a and tilted by e:
// undo the pan about the vertical axis, then the tilt about the camera's x axis.
Vec3 IntoCamera(Vec3 d, double azimuth, double elevation) {
  const double a = -Radians(azimuth), e = Radians(elevation);
  const Vec3 p{std::cos(a) * d.x - std::sin(a) * d.z, d.y, std::sin(a) * d.x + std::cos(a) * d.z};
  return {p.x, std::cos(e) * p.y + std::sin(e) * p.z, -std::sin(e) * p.y + std::cos(e) * p.z};
}

}  // namespace

bool ProjectTarget(const CameraTruth& camera, double azimuth, double elevation, double targetAzimuth,
                   double targetElevation, ImagePosition& position) {
  const Vec3 p = IntoCamera(Direction(targetAzimuth, targetElevation), azimuth, elevation);
  if (p.z <= 0) return false;
  const double X = p.x / p.z, Y = p.y / p.z;
  position.column = camera.fx * X + camera.skew * Y + camera.cx + 352 - 40;
  position.row = camera.fy * Y + camera.cy + 288 - 40;
  return true;
}

double WriteSyntheticRun(const CameraTruth& camera, int n, double startAzimuth, double startElevation, double focal) {
  constexpr double kSizingStep = 0.17578;
  constexpr int kWindowWidth = 40;
  constexpr int kReferenceColumn = 60 - kWindowWidth / 2;  // integer halving, as the run does
  constexpr int kMaxSizingSteps = 2048;
  WriteMeasurement(0, 0, 0, 0, 0, 0);

  int sizingSteps = 0;
  for (int pass = 0; pass < kMaxSizingSteps; ++pass) {
    ImagePosition at;
    if (!ProjectTarget(camera, startAzimuth - sizingSteps * kSizingStep, startElevation, startAzimuth, startElevation,
                       at)) {
      break;
    }
    const long distance = std::labs(kReferenceColumn - std::lround(at.column));
    if (distance >= 5) ++sizingSteps;  // at exactly 5 the run still makes this step
    if (distance <= 5) break;
  }
  const double step = sizingSteps / (std::sqrt(n) - 1) * kSizingStep;
  WriteMeasurement(0, 0, 0, kWindowWidth, step, sizingSteps);

  const GridOffsets grid = GenerateGridOffsets(n, step);
  double azimuth = startAzimuth, elevation = startElevation;
  for (int i = 0; i < n; ++i) {
    ImagePosition at;
    ProjectTarget(camera, azimuth, elevation, startAzimuth, startElevation, at);
    WriteMeasurement(azimuth, elevation, static_cast<int>(std::lround(at.column)),
                     static_cast<int>(std::lround(at.row)), focal, 0);
    if (i + 1 < n) {
      azimuth += grid.azimuth[i];
      elevation += grid.elevation[i];
    }
  }
  return step;
}
