/*
 * Turns a file of measured points into a camera matrix. Records become point pairs, the pairs
 * yield an initial focal length, and one or three Levenberg-Marquardt stages fit a conic from
 * which the matrix is extracted. One FitWork passes through the stages, and its model has to match
 * the parameter vector whenever PairResidual or ExtractCameraMatrix runs. Failures travel up to
 * Calibrate as text, where an empty string means success and lets the result file be written.
 */
#include "calibration/CalibrationFit.h"

#include <linalg.h>
#include <optimization.h>

#include <array>
#include <cmath>
#include <iostream>

#include "calibration/CalculatedFile.h"
#include "calibration/ParallelRanges.h"

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The solver gets residuals but no Jacobian, so it differentiates numerically with this step.
constexpr double kDiffStep = 0.0001;
// Handed to RunOverRanges with the pair count: 25 points make only 300 pairs, and 182 points
// (16471 pairs) are the first to exceed it.
constexpr size_t kMinPairsPerRange = 16384;

// The last parameter is W22 in every model, which StartVector relies on. Code 7 never arrives
// here, since Fit breaks it into stages 2, 5 and 6.
Matrix3 ConicFromParameters(const double* x, int model) {
  switch (model) {
    case 2:
      return {{{x[0], 0, 0}, {0, x[1], 0}, {0, 0, x[2]}}};
    case 5:
      return {{{x[0], 0, x[1]}, {0, x[2], x[3]}, {x[1], x[3], x[4]}}};
    default:
      return {{{x[0], x[1], x[2]}, {x[1], x[3], x[4]}, {x[2], x[4], x[5]}}};
  }
}

// Lower Cholesky factor, row by row; a negative pivot gives NaN and goes on.
Matrix3 CholeskyLower(const Matrix3& a) {
  Matrix3 l{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j <= i; ++j) {
      double s = 0;
      for (int k = 0; k < j; ++k) s += l[i][k] * l[j][k];
      // Row order guarantees that l[j][j] is ready before it divides. A zero in either of the
      // first two pivots also ends in NaN: the infinite 1/0 multiplies a zero or drives a later
      // root negative.
      l[i][j] = i == j ? std::sqrt(a[i][i] - s) : (1 / l[j][j]) * (a[i][j] - s);
    }
  }
  return l;
}

bool HoldsNaN(const Matrix3& m) {
  for (const auto& row : m) {
    for (double v : row) {
      if (std::isnan(v)) return true;
    }
  }
  return false;
}

// W = L L' with L lower and W = K^-T K^-1 give K^-T = L up to scale, so K is
// the inverse of L' scaled to K22 = 1. (Zeros are formed as 0 - x, which
// keeps a negative zero out of the files.)
Matrix3 CameraFromFactor(const Matrix3& l) {
  // The names are those of U = L', hence the swapped indices. Multiplying the inverse by u22
  // removes the free scale of W: for W = diag(1, 1, 4), L is diag(1, 1, 2) and K becomes diag(2,
  // 2, 1).
  const double u00 = l[0][0], u01 = l[1][0], u02 = l[2][0], u11 = l[1][1], u12 = l[2][1], u22 = l[2][2];
  Matrix3 k{};
  k[0][0] = u22 / u00;
  k[0][1] = (0 - u01 * u22) / (u00 * u11);
  k[0][2] = (u01 * u12 - u02 * u11) / (u00 * u11);
  k[1][1] = u22 / u11;
  k[1][2] = (0 - u12) / u11;
  k[2][2] = 1;
  return k;
}

// The solver's own verdict on one stage: empty when it converged, else why not.
std::string RunStage(FitWork& work, int model, alglib::real_1d_array& x, CalibrationResult& result) {
  alglib::minlmstate state;
  alglib::minlmreport report;
  alglib::minlmcreatev(x.length(), static_cast<alglib::ae_int_t>(work.pairs.Count()), x, kDiffStep, state);
  // Zero for both the step tolerance and the iteration limit leaves the stopping rule to ALGLIB's
  // automatic choice.
  alglib::minlmsetcond(state, 0, 0);
  // Has to precede the optimisation, because PairResidual reads the model to know how to unpack x.
  work.model = result.modelCode = model;
  alglib::minlmoptimize(state, PairResidual, nullptr, &work);
  alglib::minlmresults(state, x, report);
  // Runs before the verdict, so even a failed stage leaves values in result; callers must go by
  // the returned text.
  ExtractCameraMatrix(x, work, result);
  const std::string stage = "model " + std::to_string(model);
  if (report.terminationtype < 0)
    return "the solver stopped at " + stage + " (code " + std::to_string(report.terminationtype) + ")";
  if (!result.factorValid) {
    return "the fitted conic of " + stage +
           " has no Cholesky factor (the points do not fix a camera: collinear or too few directions?)";
  }
  return "";
}

// The text fixes the vector's length and its last entry is a placeholder: with a focal length of
// 2, "[1, 1, 0]" becomes (1, 1, 4), whose camera is diag(2, 2, 1).
alglib::real_1d_array StartVector(const char* text, double initialFocal) {
  alglib::real_1d_array x(text);
  x[x.length() - 1] = initialFocal * initialFocal;
  return x;
}

// C = K^-T K^-1 of the current result, to start the next stage from.
alglib::real_2d_array ConicOfResult(const CalibrationResult& r) {
  alglib::real_2d_array inverse("[[0,0,0],[0,0,0],[0,0,0]]");
  inverse[0][0] = r.k11;
  inverse[0][1] = r.k12;
  inverse[0][2] = r.k13;
  inverse[1][1] = r.k22;
  inverse[1][2] = r.k23;
  inverse[2][2] = 1;
  alglib::ae_int_t info;
  alglib::matinvreport report;
  // Overwrites the matrix with its inverse, so the product below takes K^-1 for both factors, the
  // first one transposed by its flag 1.
  alglib::rmatrixinverse(inverse, info, report);
  alglib::real_2d_array c("[[0,0,0],[0,0,0],[0,0,0]]");
  alglib::rmatrixgemm(3, 3, 3, 1.0, inverse, 0, 0, 1, inverse, 0, 0, 0, 0.0, c, 0, 0);
  return c;
}

// Empty when every stage converged to a camera, else why the fit failed.
std::string Fit(int code, FitWork& work, CalibrationResult& result) {
  if (code != 7) {
    alglib::real_1d_array x = StartVector(code == 2   ? "[1, 1, 0]"
                                          : code == 5 ? "[1, 0, 1, 0, 0]"
                                                      : "[1, 0, 0, 1, 0, 0]",
                                          work.initialFocal);
    return RunStage(work, code, x, result);
  }
  // Each stage frees more parameters than the one before, and a failed stage ends the chain.
  alglib::real_1d_array x2 = StartVector("[1, 1, 0]", work.initialFocal);
  if (std::string failed = RunStage(work, 2, x2, result); !failed.empty()) return failed;
  alglib::real_2d_array c = ConicOfResult(result);
  alglib::real_1d_array x5("[0, 0, 0, 0, 0]");
  // Same order as ConicFromParameters unpacks. c[0][1] has no place in model 5 and is zero anyway,
  // since a model 2 camera has no skew.
  x5[0] = c[0][0], x5[1] = c[0][2], x5[2] = c[1][1], x5[3] = c[1][2], x5[4] = c[2][2];
  if (std::string failed = RunStage(work, 5, x5, result); !failed.empty()) return failed;
  c = ConicOfResult(result);
  alglib::real_1d_array x6("[0, 0, 0, 0, 0, 0]");
  x6[0] = c[0][0], x6[1] = c[0][1], x6[2] = c[0][2], x6[3] = c[1][1], x6[4] = c[1][2], x6[5] = c[2][2];
  std::string failed = RunStage(work, 6, x6, result);
  // RunStage left 6 here, the last stage's model; the result has to carry the code of the whole
  // chain.
  result.modelCode = 7;
  return failed;
}

}  // namespace

void PairResidual(const alglib::real_1d_array& x, alglib::real_1d_array& residual, void* work) {
  const FitWork& fit = *static_cast<const FitWork*>(work);
  const Matrix3 w = ConicFromParameters(x.getcontent(), fit.model);
  const CalibrationPairs& p = fit.pairs;
  double* r = residual.getcontent();
  // Each index writes only its own r[i] and the rest is read-only, so the ranges need no lock.
  RunOverRanges(p.Count(), kMinPairsPerRange, [&](size_t begin, size_t end, size_t) {
    for (size_t i = begin; i < end; ++i) {
      const double u[3] = {p.A(i).x, p.A(i).y, 1}, v[3] = {p.B(i).x, p.B(i).y, 1};
      double uW[3], vW[3];
      for (int j = 0; j < 3; ++j) {
        uW[j] = u[0] * w[0][j] + u[1] * w[1][j] + u[2] * w[2][j];
        vW[j] = v[0] * w[0][j] + v[1] * w[1][j] + v[2] * w[2][j];
      }
      const double uWu = uW[0] * u[0] + uW[1] * u[1] + uW[2] * u[2];
      const double vWv = vW[0] * v[0] + vW[1] * v[1] + vW[2] * v[2];
      const double uWv = uW[0] * v[0] + uW[1] * v[1] + uW[2] * v[2];
      const double c = p.cosine[i];
      // Squaring avoids roots but drops the cosine's sign. With W the identity, u = (0, 0, 1), v =
      // (1, 0, 1) and 45 degrees, it gives 0.5 * 1 * 2 - 1 = 0.
      r[i] = (c * c * uWu) * vWv - uWv * uWv;
    }
  });
}

void ExtractCameraMatrix(const alglib::real_1d_array& x, const FitWork& work, CalibrationResult& r) {
  const Matrix3 l = CholeskyLower(ConicFromParameters(x.getcontent(), work.model));
  r.factorValid = HoldsNaN(l) ? 0 : 1;
  Matrix3 k{};
  if (r.factorValid) {
    k = CameraFromFactor(l);
  } else {
    k[0][0] = k[1][1] = work.initialFocal;
    k[2][2] = 1;
  }
  // Back from normalised units to pixels: a focal length of 2 gives k11 = 704. k13 and k23 count
  // from the image centre, where the normalised points have their zero.
  r.k11 = k[0][0] * kImageScale;
  r.k12 = k[0][1] * kImageScale;
  r.k13 = k[0][2] * kImageScale;
  r.k22 = k[1][1] * kImageScale;
  r.k23 = k[1][2] * kImageScale;
}

int Calibrate(int requestedCode, CalibrationResult& r, const std::string& measurementPath, const std::string& shownAs,
              const FocalProgress& progress) {
  // The caller may pass a used result, so old values must not survive an early return.
  r.k11 = r.k22 = r.k12 = r.k13 = r.k23 = 0;
  r.calculatedFile.clear();
  const bool known = requestedCode == 2 || requestedCode == 5 || requestedCode == 6 || requestedCode == 7;
  const int code = known ? requestedCode : 5;
  r.modelCode = code;

  const int lines = CountMeasurementLines(measurementPath);
  if (lines == -1) return -1;
  CalibrationPairs pairs;
  {
    std::vector<MeasurementRecord> records;
    const int count = ReadMeasurements(measurementPath, lines, records, r, shownAs);
    if (count < 2) {
      // Two records give one pair, the least the fit accepts. A negative count adds no message
      // here.
      if (count >= 0) std::cerr << "Calibration needs at least two measured points." << std::endl;
      return -1;
    }
    if (count > kMaxCalibrationPoints) {
      std::cerr << "Calibration takes at most " << kMaxCalibrationPoints << " points; the file holds " << count
                << ": fit fewer runs at a time." << std::endl;
      return -1;
    }
    // The pairs hold all the fit needs, so the records are freed at the end of this block.
    pairs = PreparePairs(records);
  }
  r.P = static_cast<int>(pairs.Count());

  std::vector<double> candidates = ComputeFocalCandidates(pairs);
  ScoreFocalCandidates(candidates);
  const std::optional<double> initialFocal = SelectInitialFocal(pairs, candidates, progress);
  if (!initialFocal) {
    std::cerr << "No focal length follows from the measured pairs." << std::endl;
    return -1;
  }
  // Holds the pairs by reference, so they must outlive the fit.
  FitWork work{pairs, code, *initialFocal};
  std::string failed;
  try {
    failed = Fit(code, work, r);
  } catch (const alglib::ap_error& e) {
    failed = e.msg;
  }
  // A failed fit's matrix is the starting guess or worse: it is no result and is not written.
  if (!failed.empty()) {
    std::cerr << "Calibration fit failed: " << failed << "; no result written." << std::endl;
    return -1;
  }
  r.calculatedFile = WriteCalculated(r);
  return r.calculatedFile.empty() ? -2 : 0;
}
