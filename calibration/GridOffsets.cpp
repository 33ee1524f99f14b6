/*
 * Fills both axes leg by leg, each entry moving one axis and leaving the other at 0; a negative n
 * gives empty vectors.
 */
#include "calibration/GridOffsets.h"

#include <algorithm>

GridOffsets GenerateGridOffsets(int n, double spacing) {
  GridOffsets g;
  const size_t count = static_cast<size_t>(std::max(n, 0));
  g.azimuth.assign(count, 0.0);
  g.elevation.assign(count, 0.0);
  int legPair = 2;  // twice the current leg length
  int j = 0;        // position within the current pair of legs
  double sign = 1;
  for (size_t i = 0; i < count;) {
    if (j < legPair / 2) {
      g.azimuth[i++] = sign * spacing;
      ++j;
    } else if (j == legPair) {
      // Writes no entry, so i stays; legPair going from 2 to 4 makes the next legs two long.
      legPair += 2;
      j = 0;
      sign = -sign;
    } else {
      g.elevation[i++] = -sign * spacing * kGridElevationRatio;
      ++j;
    }
  }
  return g;
}
