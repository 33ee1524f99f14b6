#pragma once
// The least-squares fit of the camera matrix. For the right camera the angle
// between the viewing rays of two measured points equals the head's rotation
// between them; with the image of the absolute conic W = K^-T K^-1 that is
//   cos^2(theta) (u'Wu)(v'Wv) = (u'Wv)^2
// for the normalised points u, v of a pair. W is fitted by Levenberg-Marquardt
// over all pairs, then K is extracted from it.
//
// Conic models (parameter vector x, symmetric W, start vector; f0 is the
// selected initial focal length):
//   2: diag(x0, x1, x2)                              start (1, 1, f0^2)
//   5: (x0 0 x1; 0 x2 x3; x1 x3 x4)                  start (1, 0, 1, 0, f0^2)
//   6: (x0 x1 x2; x1 x3 x4; x2 x4 x5)                start (1, 0, 0, 1, 0, f0^2)
//   7: models 2, 5 and 6 in turn, each stage started from the previous K.
// Model 2 fixes the principal point at the centre, 5 frees it, 6 adds skew.

#include <ap.h>

#include <string>

#include "calibration/CalibrationPairs.h"
#include "calibration/CalibrationResult.h"
#include "calibration/FocalSelection.h"
#include "calibration/MeasurementFiles.h"

// The most points one fit takes: the focal selection weighs pairs' candidates
// against every pair, both growing with the square of the points, and the
// fit's tables grow with the square too; beyond this a fit would run for many
// minutes.
inline constexpr int kMaxCalibrationPoints = 2000;

// Fits the records of measurementPath with the requested model (2, 5, 6 or 7;
// any other code runs 5), leaves the result in result (its matrix reset
// first) and writes the calculated file. 0 on success; -1 when the file cannot be opened, holds
// fewer than two records or more than kMaxCalibrationPoints, no focal
// candidate takes part, or the solver reports the fit as failed (nothing is
// written then; the reason is shown); -2 when the fit
// gave a result but the calculated file could not be written (message shown).
// Messages about the file's lines name it shownAs when one is given; progress
// hears how far the focal selection has come.
int Calibrate(int requestedCode, CalibrationResult& result, const std::string& measurementPath = kMeasurementFile,
              const std::string& shownAs = "", const FocalProgress& progress = {});

// The working data of one fit stage: the pairs, the model fitted and the
// selected initial focal length f0.
struct FitWork {
  const CalibrationPairs& pairs;
  int model = 5;
  double initialFocal = 0;
};

// The solver's residual callback, work a FitWork: r[i] = c^2 (u'Wu)(v'Wv) -
// (u'Wv)^2 for every pair, W built from x for the work's model.
void PairResidual(const alglib::real_1d_array& x, alglib::real_1d_array& residual, void* work);

// Sets the five matrix values and factorValid of result from a solver result
// x of the work's model. A conic whose Cholesky factor holds a NaN gives
// factorValid 0 and K = diag(352 f0, 352 f0, 1).
void ExtractCameraMatrix(const alglib::real_1d_array& x, const FitWork& work, CalibrationResult& result);
