/*
 * Keeps a two-axis head's angles within one turn and moves them either toward commanded targets at
 * a limited rate or directly by given amounts.
 */
#include "tools/headsim/HeadModel.h"

#include <algorithm>
#include <cmath>

namespace {

double Wrap360(double degrees) {
  double a = std::fmod(degrees, 360.0);
  return a < 0 ? a + 360.0 : a;
}

double Step(HeadAxis& axis, double maxStep) {
  // Crosses zero the short way: from 350 to 10 the difference of -340 becomes +20.
  const double remaining = Signed(axis.target - axis.angle);
  const double step = std::clamp(remaining, -maxStep, maxStep);
  axis.angle = Wrap360(axis.angle + step);
  return step;
}

}  // namespace

double Signed(double degrees) {
  double a = Wrap360(degrees);
  // Exactly 180 stays positive, so a half turn runs toward increasing angles.
  return a > 180.0 ? a - 360.0 : a;
}

HeadModel::HeadModel(double azimuth, double elevation, double slewDegreesPerSecond)
    : azimuth_{Wrap360(azimuth), Wrap360(azimuth)},
      elevation_{Wrap360(elevation), Wrap360(elevation)},
      slew_(slewDegreesPerSecond) {}

void HeadModel::Command(uint16_t azimuthCount, uint16_t elevationCount) {
  azimuth_.target = Wrap360(azimuthCount * kDegreesPerCount);
  elevation_.target = Wrap360(elevationCount * kDegreesPerCount);
}

void HeadModel::Advance(double seconds, double& turnedAzimuth, double& turnedElevation) {
  turnedAzimuth = Step(azimuth_, slew_ * seconds);
  turnedElevation = Step(elevation_, slew_ * seconds);
}

void HeadModel::Turn(double azimuth, double elevation) {
  // The target moves with the angle; otherwise the next Advance would swing back to the old
  // command.
  azimuth_.angle = azimuth_.target = Wrap360(azimuth_.angle + azimuth);
  elevation_.angle = elevation_.target = Wrap360(elevation_.angle + elevation);
}

uint16_t HeadModel::Count(double degrees) {
  // Just under a full turn rounds up to 8192, which the remainder wraps: 359.99 gives 8191.83,
  // then 0.
  return static_cast<uint16_t>(std::lround(Wrap360(degrees) / kDegreesPerCount) % 8192);
}
