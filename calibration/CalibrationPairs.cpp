/*
 * Converts each record to a normalised image point once, then lists every pair by index with its
 * angle and cosine, so the four pair arrays stay parallel.
 */
#include "calibration/CalibrationPairs.h"

#include <cmath>
#include <iostream>

CalibrationPairs PreparePairs(const std::vector<MeasurementRecord>& records) {
  const size_t n = records.size();
  const size_t pairs = n < 2 ? 0 : n * (n - 1) / 2;
  std::cerr << " " << pairs << " " << std::endl;

  CalibrationPairs p;
  p.points.reserve(n);
  for (const MeasurementRecord& r : records) {
    p.points.push_back(
        {(kWindowOffset + r.column - kHalfWidth) / kImageScale, (kWindowOffset + r.row - kHalfHeight) / kImageScale});
  }
  p.first.reserve(pairs);
  p.second.reserve(pairs);
  p.theta.reserve(pairs);
  p.cosine.reserve(pairs);
  // Written as a + 1 < n because n - 1 would wrap around for an empty, unsigned count.
  for (size_t a = 0; a + 1 < n; ++a) {
    for (size_t b = a + 1; b < n; ++b) {
      p.first.push_back(static_cast<int>(a));
      p.second.push_back(static_cast<int>(b));
      double dAz = records[a].azimuth - records[b].azimuth;
      double dEl = records[a].elevation - records[b].elevation;
      // Differences of 3 and 4 degrees make an angle of 5.
      p.theta.push_back(std::sqrt(dAz * dAz + dEl * dEl));
      p.cosine.push_back(std::cos(p.theta.back() * kPi / 180));
    }
  }
  return p;
}
