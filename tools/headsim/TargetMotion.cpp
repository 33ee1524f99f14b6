/*
 * Turns elapsed time into a target direction. The line, circle and zigzag are computed afresh from
 * the total distance travelled, so rounding in one position does not carry into the next. The
 * random path instead adds each step to the last position, so it depends on the step lengths as
 * well as on the seed.
 */
#include "tools/headsim/TargetMotion.h"

#include <cmath>
#include <numbers>

namespace {

// Goes 0 -> amplitude -> -amplitude -> 0 as s runs over 4 amplitudes.
double Triangle(double s, double amplitude) {
  // With amplitude 15, s = 40 gives 30 - 40 = -10 on the way down, and s = 50 gives 50 - 60 = -10
  // on the way back up.
  const double p = std::fmod(s, 4 * amplitude);
  if (p < amplitude) return p;
  if (p < 3 * amplitude) return 2 * amplitude - p;
  return p - 4 * amplitude;
}

constexpr double kZigzagHeight = 2.0;

}  // namespace

std::optional<TargetPath> ParseTargetPath(std::string_view name) {
  if (name == "still") return TargetPath::Still;
  if (name == "line") return TargetPath::Line;
  if (name == "circle") return TargetPath::Circle;
  if (name == "zigzag") return TargetPath::Zigzag;
  if (name == "random") return TargetPath::Random;
  return std::nullopt;
}

TargetMotion::TargetMotion(TargetPath path, double speed, double azimuth, double elevation, unsigned seed)
    : path_(path),
      speed_(speed),
      startAzimuth_(azimuth),
      startElevation_(elevation),
      azimuth_(azimuth),
      elevation_(elevation),
      random_(seed) {}

void TargetMotion::Advance(double seconds) {
  // Turning away zero and negative times also keeps the normal distribution's deviation above
  // zero, as it must be.
  if (path_ == TargetPath::Still || seconds <= 0) return;
  const double step = speed_ * seconds;
  travelled_ += step;
  const double s = travelled_;
  switch (path_) {
    case TargetPath::Line:
      azimuth_ = startAzimuth_ + Triangle(s, kPathReach);
      break;
    case TargetPath::Circle: {
      const double r = kPathReach, turn = s / r;
      // The centre lies r below the start azimuth, so a turn of 0 gives exactly the start.
      azimuth_ = startAzimuth_ - r + r * std::cos(turn);
      elevation_ = startElevation_ + r * std::sin(turn);
      break;
    }
    case TargetPath::Zigzag:
      // Each axis gets 1/sqrt(2) of the distance, so the speed along the 45 degree legs is still
      // speed_.
      azimuth_ = startAzimuth_ + Triangle(s * M_SQRT1_2, kPathReach);
      elevation_ = startElevation_ + Triangle(s * M_SQRT1_2, kZigzagHeight / 2);
      break;
    case TargetPath::Random: {
      // A heading that wanders about a radian a second; beyond the reach it
      // swings back toward the start.
      std::normal_distribution<double> turn(0.0, 1.0 * std::sqrt(seconds));
      // The deviation grows with the root of the time, so four steps of 0.25 s spread the heading
      // as much as one of 1 s.
      heading_ += turn(random_);
      const double da = azimuth_ - startAzimuth_, de = elevation_ - startElevation_;
      if (std::hypot(da, de) > kPathReach) {
        const double home = std::atan2(-de, -da);
        // The remainder lies within -pi..pi, so the heading turns home by the shorter side however
        // far it has wound up.
        heading_ += 2.0 * seconds * std::remainder(home - heading_, 2 * std::numbers::pi);
      }
      azimuth_ += step * std::cos(heading_);
      elevation_ += step * std::sin(heading_);
      break;
    }
    case TargetPath::Still:
      break;
  }
}
