#pragma once
// The square spiral of relative head moves that the automatic calibration run
// walks around its start point. Legs alternate between the axes and grow by
// one entry every second leg: +s in azimuth once, -e in elevation once, -s in
// azimuth twice, +e in elevation twice, +s three times, ..., with e = s * 288/352
// (the image's height-to-width ratio). For n = 9:
//   azimuth    s   0   -s  -s  0   0   s   s   s
//   elevation  0   -e  0   0   e   e   0   0   0
// Entries 0..n-2 are the moves between the n points; 9, 25 and 49 points fill
// a 3x3, 5x5 and 7x7 square.

#include <vector>

inline constexpr double kGridElevationRatio = 0.8181818181818182;

struct GridOffsets {
  std::vector<double> azimuth;    // degrees, n entries
  std::vector<double> elevation;  // degrees, n entries
};

GridOffsets GenerateGridOffsets(int n, double spacing);
