// The fit against a camera of known matrix: synthetic runs written to
// measure.out the way the automatic run writes them, read back and fitted.
#include <cmath>

#include "calibration/CalibrationFit.h"
#include "calibration/SyntheticCamera.h"
#include "tests/calibration/CalibrationTestSupport.h"

namespace {

// A principal point 24 px right of and 16 px above the fit's centre, fy 1.25 % below fx.
constexpr CameraTruth kTruth{800, 790, 0, 24, -16};

struct AccuracyCase {
  int model;
  bool freePrincipalPoint;
};

void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << "model " << c.model; }

class FitAccuracyTest : public CalibrationDirTest, public ::testing::WithParamInterface<AccuracyCase> {};

TEST_P(FitAccuracyTest, RecoversTheCameraFromA25PointRun) {
  const AccuracyCase c = GetParam();
  WriteSyntheticRun(kTruth, 25, 0.0, 0.5, 12.5);
  testing::internal::CaptureStdout();
  CalibrationResult r;
  ASSERT_EQ(Calibrate(c.model, r), 0);
  testing::internal::GetCapturedStdout();

  EXPECT_EQ(r.modelCode, c.model);
  EXPECT_EQ(r.factorValid, 1);
  EXPECT_EQ(r.N, 25);
  EXPECT_EQ(r.P, 300);
  EXPECT_EQ(r.zoomValue, 12.5);
  EXPECT_NEAR(r.k11, kTruth.fx, 0.01 * kTruth.fx);
  EXPECT_NEAR(r.k22, kTruth.fy, 0.01 * kTruth.fy);
  if (c.freePrincipalPoint) {
    EXPECT_NEAR(r.k13, kTruth.cx, 12);
    EXPECT_NEAR(r.k23, kTruth.cy, 12);
    EXPECT_NEAR(r.k12, 0, 1);
  } else {
    EXPECT_EQ(r.k12, 0);
    EXPECT_EQ(r.k13, 0);
    EXPECT_EQ(r.k23, 0);
  }
  std::printf("model %d: k11 %.3f k22 %.3f k12 %.4f k13 %.3f k23 %.3f (truth %g %g %g %g %g)\n", c.model, r.k11, r.k22,
              r.k12, r.k13, r.k23, kTruth.fx, kTruth.fy, kTruth.skew, kTruth.cx, kTruth.cy);

  auto calculated = FilesStartingWith("calculated_data", "calculated_");
  ASSERT_EQ(calculated.size(), 1u);
  EXPECT_NE(ReadText(calculated[0]).find(" 12.5 " + std::to_string(c.model) + " 1 25 \n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Models, FitAccuracyTest,
                         ::testing::Values(AccuracyCase{2, false}, AccuracyCase{5, true}, AccuracyCase{6, true},
                                           AccuracyCase{7, true}),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// Each run's start and sizing lines stay out of the points, wherever they stand.
TEST_F(CalibrationDirTest, AccumulatedRunsFitLikeOne) {
  WriteSyntheticRun(kTruth, 25, 0.0, 0.5, 12.5);
  WriteSyntheticRun(kTruth, 25, 0.0, 0.5, 12.5);
  testing::internal::CaptureStdout();
  CalibrationResult r;
  ASSERT_EQ(Calibrate(5, r), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(r.N, 50);
  EXPECT_NEAR(r.k11, kTruth.fx, 0.01 * kTruth.fx);
  EXPECT_NEAR(r.k22, kTruth.fy, 0.01 * kTruth.fy);
  EXPECT_NEAR(r.k13, kTruth.cx, 12);
  EXPECT_NEAR(r.k23, kTruth.cy, 12);
}

}  // namespace
