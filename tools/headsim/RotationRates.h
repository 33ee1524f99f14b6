#pragma once
// The head's MSG_ROTATION_RATES: the camera's turn since the last message as
// three signed counts of 0.07326 / 200 degrees, about the camera's own axes,
// in the tracker's convention (Tracker/RotationHistory.h, SlotMatrix): bytes
// 0-1 the pan (about y, positive to the left), bytes 2-3 the tilt (about x,
// positive downwards), bytes 4-5 the roll (about z, positive anticlockwise as
// seen from behind). A pan at a raised or lowered elevation turns the camera
// partly about its own optical axis, so it carries some roll.
// Example: a pan of 0.5 degrees to the left at elevation 0 sends 1365, 0, 0
// (bytes 55 05 00 00 00 00).
// The counts' rounding is carried into the next message, so the sum of what
// was sent follows the head without drift.

#include <array>
#include <cstdint>
#include <opencv2/core.hpp>

constexpr double kRateDegreesPerCount = 0.07326 / 200;

class RotationRates {
 public:
  RotationRates(double azimuth, double elevation);
  // The counts of the turn from the orientation last reported to the head's
  // orientation now (degrees), in bus order: pan, tilt, roll.
  std::array<int16_t, 3> Counts(double azimuth, double elevation);

 private:
  cv::Matx33d reported_;  // camera to world, as the messages so far tell it
};
