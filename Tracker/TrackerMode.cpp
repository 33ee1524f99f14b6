#include "Tracker/TrackerMode.h"

#include "settings/ParameterSet.h"

PixelFocal PixelFocalOf(int W, int H, double focalLength) {
  return {W * focalLength / parameters.sensor_width_mm, H * focalLength / parameters.sensor_height_mm};
}

void KeepCentre(unsigned ww, unsigned wh, unsigned nw, unsigned nh) {
  parameters.tracking_row += nh > wh ? -static_cast<int>((nh - wh) >> 1) : static_cast<int>((wh - nh) >> 1);
  parameters.tracking_col += nw > ww ? -static_cast<int>((nw - ww) >> 1) : static_cast<int>((ww - nw) >> 1);
}
