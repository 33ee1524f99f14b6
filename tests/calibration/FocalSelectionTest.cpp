// Focal-length candidates from single pairs and the choice among them.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "calibration/CalibrationPairs.h"
#include "calibration/FocalSelection.h"
#include "calibration/MeasurementFiles.h"
#include "tests/calibration/CalibrationTestSupport.h"

namespace {

// A record whose normalised image point is (x, y).
MeasurementRecord At(double azimuth, double elevation, double x, double y) {
  return {
      azimuth, elevation, x * kImageScale + kHalfWidth - kWindowOffset, y * kImageScale + kHalfHeight - kWindowOffset,
      0,       0};
}

double Degrees(double radians) { return radians * 180 / std::numbers::pi; }

// True angle between the rays through (x1, y1) and (x2, y2) of the camera
// diag(f, f, 1) in normalised units.
double RayAngle(double f, double x1, double y1, double x2, double y2) {
  double dot = x1 * x2 + y1 * y2 + f * f;
  return Degrees(std::acos(dot / std::sqrt((x1 * x1 + y1 * y1 + f * f) * (x2 * x2 + y2 * y2 + f * f))));
}

// The working data of the selection under test: the pairs, their candidates
// and the focal length chosen last.
CalibrationPairs pairs;
std::vector<double> focalCandidates;
double initialFocal = 0;

void Prepare(const std::vector<MeasurementRecord>& records) {
  testing::internal::CaptureStderr();
  pairs = PreparePairs(records);
  testing::internal::GetCapturedStderr();
}

void ComputeCandidates() { focalCandidates = ComputeFocalCandidates(pairs); }

TEST(FocalCandidates, SymmetricPairGivesItsFocalLength) {
  for (double f : {0.8, 1.5, 4.0}) {
    const double t = 0.3;
    Prepare({At(0, 0, -t, 0), At(Degrees(2 * std::atan(t / f)), 0, t, 0)});
    ComputeCandidates();
    ASSERT_EQ(focalCandidates.size(), 1u);
    EXPECT_NEAR(focalCandidates[0], f, 1e-8 * f);
  }
}

TEST(FocalCandidates, AnyPairAtItsTrueAngleGivesTheFocalLength) {
  const double f = 2.2;
  Prepare({At(0, 0, 0.1, -0.2), At(RayAngle(f, 0.1, -0.2, -0.35, 0.15), 0, -0.35, 0.15)});
  ComputeCandidates();
  EXPECT_NEAR(focalCandidates.at(0), f, 1e-6 * f);
}

TEST(FocalCandidates, PairsWithoutAFocalLengthGiveMinusOneAndAreDropped) {
  Prepare({
      At(0, 0, 0.2, 0.1),                       // 0-1: the same point after a rotation: a double root at -(x^2 + y^2)
      At(3, 0, 0.2, 0.1), At(3, 0, -0.2, 0.1),  // 1-2: no rotation, squared cosine 1
  });
  ComputeCandidates();
  ASSERT_EQ(focalCandidates.size(), 3u);
  EXPECT_EQ(focalCandidates[0], -1.0);
  EXPECT_EQ(focalCandidates[2], -1.0);
  EXPECT_GT(focalCandidates[1], 0.0);  // 0-2 has both a rotation and a displacement
  const double valid = focalCandidates[1];
  ScoreFocalCandidates(focalCandidates);
  EXPECT_EQ(focalCandidates, std::vector<double>{valid});
}

// The table the selection once kept, for comparison: every candidate's errors
// on every pair, sorted, scored at floor(0.8 * candidates).
long ReferenceChoice(const std::vector<double>& candidates) {
  const CalibrationPairs& p = pairs;
  const size_t k = static_cast<size_t>(std::floor(0.8 * candidates.size()));
  std::vector<std::vector<double>> table(candidates.size(), std::vector<double>(p.Count()));
  for (size_t r = 0; r < candidates.size(); ++r) {
    const double F = candidates[r] * candidates[r];
    for (size_t q = 0; q < p.Count(); ++q) {
      const double xa = p.A(q).x, ya = p.A(q).y, xb = p.B(q).x, yb = p.B(q).y;
      const double c = std::cos(p.theta[q] * (kPi / 180));
      const double uv = xa * xb + ya * yb + F, uu = xa * xa + ya * ya + F, vv = xb * xb + yb * yb + F;
      table[r][q] = std::fabs(c * c - uv * uv / (uu * vv));
    }
  }
  long best = -1;
  double bestScore = 0;
  for (size_t r = 0; r < candidates.size(); ++r) {
    if (table[r][0] == 0) continue;
    std::sort(table[r].begin(), table[r].end());
    if (best < 0 || table[r][k] < bestScore) best = static_cast<long>(r), bestScore = table[r][k];
  }
  return best;
}

long ChosenIndex() {
  testing::internal::CaptureStderr();
  const std::optional<double> chosen = SelectInitialFocal(pairs, focalCandidates);
  EXPECT_TRUE(chosen);
  initialFocal = chosen.value_or(initialFocal);
  std::string out = testing::internal::GetCapturedStderr();
  const std::string prefix = "Prvek s minimalni hodnotou ma index ohniskove vzdalenosti: ";
  EXPECT_EQ(out.rfind(prefix, 0), 0u) << out;
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out[out.size() - 2], ' ');
  return std::stol(out.substr(prefix.size()));
}

// A side x side grid of a camera diag(f, f, 1), 3 degrees apart in azimuth
// and 2.5 in elevation, moved by (shiftAz, shiftEl) degrees; recorded maps
// each ideal normalised coordinate to the one recorded.
template <typename Recorded>
void AddGrid(std::vector<MeasurementRecord>& records, int side, double f, double shiftAz, double shiftEl,
             Recorded recorded) {
  for (int i = 0; i < side * side; ++i) {
    const int row = i / side, column = i % side;
    const double az = (column - 3) * 3.0 + shiftAz, el = (row - 3) * 2.5 + shiftEl;
    const double x = -std::tan(az * std::numbers::pi / 180) * f, y = std::tan(el * std::numbers::pi / 180) * f;
    records.push_back(At(az, el, recorded(x), recorded(y)));
  }
}

// 49 noisy points of a camera with focal length 1.9 on a 7 x 7 grid.
std::vector<MeasurementRecord> NoisyGrid() {
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0, 0.002);
  std::vector<MeasurementRecord> records;
  AddGrid(records, 7, 1.9, 0, 0, [&](double v) { return v + noise(random); });
  return records;
}

// Two 6 x 6 grids of a camera with focal length 2.2, the second shifted by a
// fraction of a step, each point rounded to whole pixels as a walk records it:
// many pairs give equal or nearly equal focal lengths, which the selection
// passes over in runs.
std::vector<MeasurementRecord> RoundedGrids() {
  std::vector<MeasurementRecord> records;
  auto pixel = [](double v) { return std::round(v * kImageScale) / kImageScale; };
  AddGrid(records, 6, 2.2, 0, 0, pixel);
  AddGrid(records, 6, 2.2, 0.3, 0.2, pixel);
  return records;
}

// The candidates of the records' pairs, -1 ones dropped.
std::vector<double> CandidatesOf(const std::vector<MeasurementRecord>& records) {
  Prepare(records);
  ComputeCandidates();
  ScoreFocalCandidates(focalCandidates);
  return focalCandidates;
}

TEST(FocalSelection, ChoosesWhatTheFullTableChooses) {
  const std::vector<double> candidates = CandidatesOf(NoisyGrid());
  ASSERT_GT(candidates.size(), 1000u);  // enough for the candidates to be split between threads
  const long expected = ReferenceChoice(candidates);
  ASSERT_GE(expected, 0);

  EXPECT_EQ(ChosenIndex(), expected);
  EXPECT_EQ(initialFocal, candidates[expected]);
  EXPECT_NEAR(initialFocal, 1.9, 0.05);
  EXPECT_TRUE(focalCandidates.empty());

  // A copy of the winner at the end scores the same and loses to the earlier one.
  focalCandidates = candidates;
  focalCandidates.back() = candidates[expected];
  EXPECT_EQ(ChosenIndex(), expected);
  // A copy at the front wins.
  focalCandidates = candidates;
  focalCandidates.front() = candidates[expected];
  EXPECT_EQ(ChosenIndex(), 0);
}

TEST(FocalSelection, ChoosesWhatTheFullTableChoosesOnRoundedPoints) {
  const std::vector<double> candidates = CandidatesOf(RoundedGrids());
  ASSERT_GT(candidates.size(), 2000u);
  const long expected = ReferenceChoice(candidates);
  ASSERT_GE(expected, 0);
  EXPECT_EQ(ChosenIndex(), expected);
  EXPECT_NEAR(initialFocal, 2.2, 0.05);
}

TEST(FocalSelection, EqualScoresChooseTheFirst) {
  Prepare(NoisyGrid());
  focalCandidates = {1.2, 1.9, 1.9, 2.6};
  EXPECT_EQ(ChosenIndex(), 1);
  EXPECT_EQ(initialFocal, 1.9);
}

TEST(FocalSelection, CandidatesWithZeroErrorOnTheFirstPairAreSkipped) {
  // The first pair repeats one point without rotation: every candidate fits it exactly.
  std::vector<MeasurementRecord> records = NoisyGrid();
  records.insert(records.begin(), records.front());
  Prepare(records);
  focalCandidates = {1.2, 1.9};
  testing::internal::CaptureStderr();
  EXPECT_FALSE(SelectInitialFocal(pairs, focalCandidates));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
