/*
 * Compares the aspect ratio of a frame in pixels with that of a sensor in millimetres, and words a
 * notice when they differ too much.
 */
#include "video/SensorShape.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// How far apart the two shapes may be, as a ratio of their aspect ratios.
constexpr double kShapeTolerance = 0.10;
}  // namespace

std::string SensorShapeMismatch(int width, int height, double sensorWidthMm, double sensorHeightMm) {
  // Written as !(x > 0) so that a NaN size is turned away too.
  if (width <= 0 || height <= 0 || !(sensorWidthMm > 0) || !(sensorHeightMm > 0)) return "";
  const double frame = static_cast<double>(width) / height;
  const double sensor = sensorWidthMm / sensorHeightMm;
  // For a 32 x 24 sensor, 704 x 576 gives 1.222 / 1.333 = 0.917 and passes; 1280 x 720 gives 1.333
  // and is reported.
  if (std::abs(frame / sensor - 1) <= kShapeTolerance) return "";
  char text[400];
  std::snprintf(text, sizeof text,
                "the frame is %d x %d pixels (%.2f:1) but the sensor %g mm x %g mm (%.2f:1): a pixel spans "
                "%.4f mm sideways and %.4f mm up and down, so the angles of one axis are off by %.2f times "
                "unless the camera's pixels really are that shape; set sensor_width_mm and sensor_height_mm "
                "in the parameter file to the camera's sensor",
                width, height, frame, sensorWidthMm, sensorHeightMm, sensor, sensorWidthMm / width,
                sensorHeightMm / height, std::max(frame, sensor) / std::min(frame, sensor));
  return text;
}
