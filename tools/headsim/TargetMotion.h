#pragma once
// The simulated target's own motion in the world, at a constant speed along
// one of a few paths that all start at the target's start direction and stay
// within 2 x kPathReach degrees of it:
//   still   stays where it starts
//   line    back and forth along the azimuth, +-kPathReach
//   circle  round a circle of radius kPathReach through the start, centred to
//           its right (first to the right and down)
//   zigzag  like the line, but in legs at 45 degrees, up and down by 2 degrees
//   random  a heading wandering about a radian a second, turned back toward
//           the start beyond kPathReach
// Angles in degrees as SceneView's; the random path repeats for one seed.

#include <optional>
#include <random>
#include <string_view>

enum class TargetPath { Still, Line, Circle, Zigzag, Random };

constexpr double kPathReach = 15.0;

std::optional<TargetPath> ParseTargetPath(std::string_view name);

class TargetMotion {
 public:
  TargetMotion(TargetPath path, double speedDegreesPerSecond, double azimuth, double elevation, unsigned seed = 11);

  void Advance(double seconds);
  double Azimuth() const { return azimuth_; }
  double Elevation() const { return elevation_; }

 private:
  TargetPath path_;
  double speed_;
  double startAzimuth_, startElevation_;
  double azimuth_, elevation_;
  double travelled_ = 0;  // degrees along the path
  double heading_ = 0;    // radians, the random path's direction
  std::mt19937 random_;
};
