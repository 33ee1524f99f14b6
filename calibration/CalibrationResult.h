#pragma once
// The values of one fit, handed back by Calibrate: filled by the measurement
// reader (zoomValue, N), the pairs (P) and the fit; shown by the calibration
// dialog and the tool and written into the calculated file.

#include <string>

struct CalibrationResult {
  double k11 = 0, k22 = 0, k12 = 0, k13 = 0, k23 = 0;  // K = (k11 k12 k13; 0 k22 k23; 0 0 1), pixels
  double zoomValue = 0;                                // focal column of the last six-column record read
  int modelCode = 5;                                   // model fitted: 2, 5, 6 or 7
  int factorValid = 1;                                 // the fitted conic had a NaN-free Cholesky factor
  int N = 25;                                          // measurement records used
  int P = -1;                                          // pairs, N * (N - 1) / 2
  std::string calculatedFile;                          // written by the last fit; empty when it could not be written
};
