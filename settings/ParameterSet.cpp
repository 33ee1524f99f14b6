#include "settings/ParameterSet.h"

#include <algorithm>
#include <cmath>

#include "platform/StartDirectory.h"

ParameterSet parameters;

uint32_t UpdateSizeForWindow(uint32_t window) {
  return 2 * static_cast<uint32_t>(std::ceil(std::sqrt(2.0) * window / 2.0));
}

std::string ParameterFilePath() { return StartDirectory() + "/Ini_parameters.par"; }

double FocalLengthAtZoom(int camera, int zoom, bool* clamped) {
  if (clamped) *clamped = false;
  if (camera != 0 && camera != 1) return 0;
  const double* Z = parameters.camera[camera].rel_zoom;
  const double* F = parameters.camera[camera].focal_lng;
  const double z = zoom;
  // A zoom outside the table is held at the table's end: a line through the
  // end segment runs, a little further out, to focal lengths no lens has
  // (0.047 mm) and angles of tens of degrees for a pixel. A table whose zoom
  // column does not rise (the default, all 0x100) gives no number.
  if ((z < Z[0] || z > Z[4]) && Z[4] > Z[0]) {
    if (clamped) *clamped = true;
    return std::clamp(z < Z[0] ? F[0] : F[4], kFocalLengthMin, kFocalLengthMax);
  }
  bool found = false;
  double t = std::nan(""), flo = 0, fhi = 0;
  // A later segment overrides an earlier one: an inner point uses the segment above it.
  for (int k = 0; k < 4; ++k) {
    if (Z[k] <= z && z <= Z[k + 1]) {
      t = (z - Z[k]) / (Z[k + 1] - Z[k]);
      flo = F[k], fhi = F[k + 1], found = true;
    }
  }
  if (!found) return z < Z[0] || z > Z[4] ? std::nan("") : 0;
  return std::clamp((1 - t) * flo + t * fhi, kFocalLengthMin, kFocalLengthMax);
}
