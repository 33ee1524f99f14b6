/*
 * Holds the one process-wide parameter record and the small calculations around it. Focal lengths
 * are interpolated linearly over a camera's five zoom points, read from the record at each call.
 */
#include "settings/ParameterSet.h"

#include <cmath>

#include "platform/StartDirectory.h"

ParameterSet parameters;

uint32_t UpdateSizeForWindow(uint32_t window) {
  return 2 * static_cast<uint32_t>(std::ceil(std::sqrt(2.0) * window / 2.0));
}

std::string ParameterFilePath() { return StartDirectory() + "/Ini_parameters.par"; }

double FocalLengthAtZoom(int camera, int zoom) {
  if (camera != 0 && camera != 1) return 0;
  const double* Z = parameters.camera[camera].rel_zoom;
  const double* F = parameters.camera[camera].focal_lng;
  const double z = zoom;
  bool found = false;
  double t = 0, flo = 0, fhi = 0;
  // Below the table the first segment is extended: with Z[0] = 100 and Z[1] = 200, zoom 50 gives t
  // = -0.5 and so 1.5 * F[0] - 0.5 * F[1].
  if (z < Z[0]) {
    t = (z - Z[0]) / (Z[1] - Z[0]);
    flo = F[0], fhi = F[1], found = true;
  }
  if (z > Z[4]) {
    t = (z - Z[3]) / (Z[4] - Z[3]);
    flo = F[3], fhi = F[4], found = true;
  }
  // A later segment overrides an earlier one: an inner point uses the segment above it.
  for (int k = 0; k < 4; ++k) {
    if (Z[k] <= z && z <= Z[k + 1]) {
      t = (z - Z[k]) / (Z[k + 1] - Z[k]);
      flo = F[k], fhi = F[k + 1], found = true;
    }
  }
  if (!found) return 0;
  return (1 - t) * flo + t * fhi;
}
