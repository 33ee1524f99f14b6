#pragma once
// The simulated pan-tilt head: it turns toward the last commanded position at
// a fixed slew rate, along the shorter way round, and reports its angles as
// bus counts of 0.043945 degrees (0..8191).

#include <cstdint>

constexpr double kDegreesPerCount = 0.043945;

struct HeadAxis {
  double angle = 0;   // degrees, 0..360
  double target = 0;  // degrees, 0..360
};

class HeadModel {
 public:
  HeadModel(double azimuth, double elevation, double slewDegreesPerSecond);

  // A MSG_HEAD_POSITION: the two counts as the bus carries them.
  void Command(uint16_t azimuthCount, uint16_t elevationCount);
  // Moves for `seconds`; returns the angles turned (degrees, signed).
  void Advance(double seconds, double& turnedAzimuth, double& turnedElevation);
  // Turns by the given angles (degrees) under an outside controller, which
  // leaves the head at rest where it ends.
  void Turn(double azimuth, double elevation);

  double Azimuth() const { return azimuth_.angle; }
  double Elevation() const { return elevation_.angle; }
  static uint16_t Count(double degrees);

 private:
  HeadAxis azimuth_, elevation_;
  double slew_;
};

// An angle in degrees brought into -180..180.
double Signed(double degrees);
