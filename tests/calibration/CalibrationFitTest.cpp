// The fit's building blocks: residuals, matrix extraction, model codes and failures.
#include <cmath>

#include "calibration/CalibrationFit.h"
#include "calibration/CalibrationPairs.h"
#include "calibration/FocalSelection.h"
#include "calibration/SyntheticCamera.h"
#include "tests/calibration/CalibrationTestSupport.h"

namespace {

// The array is sized before the writes because an ALGLIB array does not grow when an index is
// assigned.
alglib::real_1d_array Vector(std::initializer_list<double> values) {
  alglib::real_1d_array x;
  x.setlength(static_cast<alglib::ae_int_t>(values.size()));
  int i = 0;
  for (double v : values) x[i++] = v;
  return x;
}

TEST(ExtractCameraMatrix, RecoversTheCameraFromItsConic) {
  // K in normalised units (pixels / 352) and W = K^-T K^-1, written out.
  const double fx = 800 / 352.0, fy = 790 / 352.0, s = 3 / 352.0, cx = 24 / 352.0, cy = -16 / 352.0;
  const double a = 1 / fx, b = -s / (fx * fy), c = (s * cy - cx * fy) / (fx * fy), d = 1 / fy, e = -cy / fy;
  // K^-1 = (a b c; 0 d e; 0 0 1)
  const double w00 = a * a, w01 = a * b, w02 = a * c, w11 = b * b + d * d, w12 = b * c + d * e, w22 = c * c + e * e + 1;
  const CalibrationPairs none;
  CalibrationResult r;
  ExtractCameraMatrix(Vector({3 * w00, 3 * w01, 3 * w02, 3 * w11, 3 * w12, 3 * w22}), FitWork{none, 6},
                      r);  // the scale of W is free

  EXPECT_EQ(r.factorValid, 1);
  EXPECT_NEAR(r.k11, 800, 1e-9);
  EXPECT_NEAR(r.k22, 790, 1e-9);
  EXPECT_NEAR(r.k12, 3, 1e-9);
  EXPECT_NEAR(r.k13, 24, 1e-9);
  EXPECT_NEAR(r.k23, -16, 1e-9);
}

TEST(ExtractCameraMatrix, DiagonalConicGivesTheFocalLengths) {
  const CalibrationPairs none;
  CalibrationResult r;
  ExtractCameraMatrix(Vector({1, 0.25, 4}), FitWork{none, 2}, r);
  EXPECT_DOUBLE_EQ(r.k11, 352 * 2);
  EXPECT_DOUBLE_EQ(r.k22, 352 * 4);
  EXPECT_EQ(r.k13, 0);
}

TEST(ExtractCameraMatrix, ConicWithoutCholeskyFactorFallsBackToTheInitialFocal) {
  const CalibrationPairs none;
  CalibrationResult r;
  ExtractCameraMatrix(Vector({-1, 0, 1, 0, 4}), FitWork{none, 5, 2.5}, r);
  EXPECT_EQ(r.factorValid, 0);
  EXPECT_EQ(r.k11, 352 * 2.5);
  EXPECT_EQ(r.k22, 352 * 2.5);
  EXPECT_EQ(r.k12, 0);
  EXPECT_EQ(r.k13, 0);
  EXPECT_EQ(r.k23, 0);
}

TEST(PairResidual, OnePairWithoutRotationGivesTheConicsDefect) {
  // Two records at the same head position: theta 0, c 1.
  testing::internal::CaptureStderr();
  const CalibrationPairs pairs = PreparePairs({{5, 1, 412, 248, 0, 0}, {5, 1, 312, 300, 0, 0}});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), " 1 \n");
  ASSERT_EQ(pairs.Count(), 1u);
  EXPECT_EQ(pairs.theta[0], 0);

  FitWork work{pairs, 6};
  const alglib::real_1d_array x = Vector({1, 0.1, 0.2, 2, 0.3, 5});
  alglib::real_1d_array r;
  r.setlength(1);
  PairResidual(x, r, &work);
  const double u[3] = {100 / 352.0, 0, 1}, v[3] = {0, 52 / 352.0, 1};
  const double w[3][3] = {{1, 0.1, 0.2}, {0.1, 2, 0.3}, {0.2, 0.3, 5}};
  auto form = [&](const double* p, const double* q) {
    double sum = 0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum += p[i] * w[i][j] * q[j];
    return sum;
  };
  EXPECT_NEAR(r[0], form(u, u) * form(v, v) - form(u, v) * form(u, v), 1e-12);
}

class CalibrateTest : public CalibrationDirTest {
 protected:
  // The fit's result is left in result_.
  int CalibrateQuietly(int code) {
    testing::internal::CaptureStderr();
    int result = Calibrate(code, result_);
    testing::internal::GetCapturedStderr();
    return result;
  }
  CalibrationResult result_;
};

TEST_F(CalibrateTest, UnknownModelCodesRunModel5) {
  WriteSyntheticRun(CameraTruth{}, 9, 0, 0, 12.5);
  for (int code : {0, 3}) {
    ASSERT_EQ(CalibrateQuietly(code), 0);
    EXPECT_EQ(result_.modelCode, 5);
  }
}

TEST_F(CalibrateTest, MissingMeasurementFileFailsWithZeroMatrix) {
  result_.k11 = 5;
  EXPECT_EQ(CalibrateQuietly(7), -1);
  EXPECT_EQ(messages_, std::vector<std::string>{"Selhalo otevreni souboru"});
  EXPECT_EQ(result_.k11, 0);
  EXPECT_FALSE(std::filesystem::exists("calculated_data"));
}

TEST_F(CalibrateTest, FewerThanTwoRecordsFail) {
  WriteText("measured_data/measure.out", "0 0 0 0 0 0 \n0 0 0 40 0.35 8 \n1 2 300 250 12.5 0 \n");
  EXPECT_EQ(CalibrateQuietly(5), -1);
  EXPECT_EQ(result_.N, 1);
  EXPECT_FALSE(std::filesystem::exists("calculated_data"));
}

TEST_F(CalibrateTest, RepeatedFirstPointLeavesNoCandidateAndFails) {
  // The first two records agree in angles and pixels, so neither a rotation nor an image shift is
  // left between them to give a focal length.
  WriteText("measured_data/measure.out", "1 2 300 250\n1 2 300 250\n5 2 200 250\n1 6 300 150\n");
  EXPECT_EQ(CalibrateQuietly(2), -1);
}

TEST_F(CalibrateTest, TwoRecordsGiveOnePairAndAResult) {
  WriteText("measured_data/measure.out", "1 2 212 248\n11 2 412 248\n");
  ASSERT_EQ(CalibrateQuietly(2), 0);
  EXPECT_EQ(result_.P, 1);
  EXPECT_GT(result_.k11, 0);
}

}  // namespace
