/*
 * Checks the shift predicted for the next frame from recorded displacements. Each test fills a
 * fresh DisplacementHistory, oldest record first, then asks Predict for a shift given the two
 * frame times, how many of the newest records to pass over and how many to average. Records turn
 * into a speed through the gaps between their stamps, so stamps matter as much as shifts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Tracker/Prediction.h"

namespace {

struct Recorded {
  uint32_t stamp;
  int dr;
  int dc;
};

struct ShiftCase {
  const char* name;
  std::vector<Recorded> history;  // oldest first
  uint32_t tNow, tPrev;
  // skip passes over the newest records; length is how many are then averaged.
  int skip, length;
  Shift expected;
};

// With 100 ms steps the shift per record is also the shift per 100 ms: 3 over a 200 ms frame
// interval gives 6.
std::vector<Recorded> Steady(int n, int dr, int dc, uint32_t first = 1000, uint32_t step = 100) {
  std::vector<Recorded> h;
  h.reserve(n);
  for (int i = 0; i < n; ++i) h.push_back({first + step * i, dr, dc});
  return h;
}

TEST(PredictShift, Cases) {
  // Steady ends at stamp 1500, so the two jumps of 40 keep the spacing.
  std::vector<Recorded> hiddenRecent = Steady(6, 0, 3);
  hiddenRecent.push_back({1600, 0, 40});
  hiddenRecent.push_back({1700, 0, 40});
  const ShiftCase cases[] = {
      {"six recorded", Steady(6, 0, 3), 2000, 1900, 0, 5, {0, 3}},
      {"five recorded, oldest pairs with an unused slot", Steady(5, 0, 3), 2000, 1900, 0, 5, {0, 2}},
      {"rows and negative shifts", Steady(6, -4, 0), 2000, 1900, 0, 5, {-4, 0}},
      {"scaled by the frame interval", Steady(6, 0, 3), 2000, 1800, 0, 5, {0, 6}},
      {"frames 40 ms apart", Steady(6, 0, 3), 2000, 1960, 0, 5, {0, 0}},
      {"frames exactly 50 ms apart", Steady(6, 0, 3), 2000, 1950, 0, 5, {0, 0}},
      {"frames 51 ms apart", Steady(6, 0, 30), 2000, 1949, 0, 5, {0, 15}},
      {"frames 5 s apart", Steady(6, 0, 3), 7000, 2000, 0, 5, {0, 0}},
      {"frames 4200 ms apart", Steady(6, 0, 3), 6200, 2000, 0, 5, {0, 0}},
      {"nothing recorded", {}, 2000, 1900, 0, 5, {0, 0}},
      {"one recorded, skip 0", Steady(1, 0, 3), 2000, 1900, 0, 5, {0, 0}},
      {"three recorded, skip 2", Steady(3, 0, 3), 2000, 1900, 2, 5, {0, 0}},
      {"newest two passed over while lost", hiddenRecent, 2000, 1900, 2, 5, {0, 3}},
      {"length limits the mean", hiddenRecent, 2000, 1900, 0, 2, {0, 40}},
      {"predict_length 0", Steady(6, 0, 3), 2000, 1900, 0, 0, {0, 0}},
  };
  for (const ShiftCase& c : cases) {
    DisplacementHistory h;
    for (const Recorded& r : c.history) h.Record(r.stamp, 100 + r.dr, 200 + r.dc, 100, 200);
    const Shift s = h.Predict(c.tNow, c.tPrev, c.skip, c.length);
    EXPECT_EQ(s.row, c.expected.row) << c.name;
    EXPECT_EQ(s.col, c.expected.col) << c.name;
  }
}

TEST(PredictShift, HistoryWrapsAfterThirtyTwoRecords) {
  DisplacementHistory h;
  // The last ten records, i = 30 to 39, straddle the wrap at 32; the newest five hold 2.
  for (int i = 0; i < 40; ++i) h.Record(1000 + 100 * i, 0, i < 35 ? 50 : 2, 0, 0);
  EXPECT_EQ(h.Predict(5000, 4900, 0, 5).col, 2);
  EXPECT_EQ(h.Predict(5000, 4900, 0, 10).col, 26);  // (5 x 2 + 5 x 50) / 10
}

TEST(PredictShift, EqualStampsGiveNoShiftInsteadOfOverflow) {
  DisplacementHistory h;
  h.Record(1000, 0, 3, 0, 0);
  h.Record(1000, 5, 0, 0, 0);
  const Shift s = h.Predict(2000, 1900, 0, 1);  // 5 / 0 and 0 / 0
  EXPECT_EQ(s.row, 0);
  EXPECT_EQ(s.col, 0);
}

}  // namespace
