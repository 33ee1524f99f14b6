#include "Tracker/Prediction.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Displacement {
  int row = 0;
  int col = 0;
  uint32_t stamp = 0;
};

std::array<Displacement, kDisplacementSlots> history;
int writeIndex = 0;
int count = 0;

int Previous(int c) { return c == 0 ? kDisplacementSlots - 1 : c - 1; }

// Truncation toward zero. Two displacements with the same stamp divide by a
// zero interval: that gives no usable velocity, so no shift; a finite shift is
// bounded so that adding it to a position cannot overflow.
int Truncate(double v) {
  constexpr double kLargest = 1 << 20;
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(std::clamp(v, -kLargest, kLargest));
}

}  // namespace

void ResetDisplacements() {
  writeIndex = 0;
  count = 0;
}

void RecordDisplacement(uint32_t t, int row, int col, int compRow, int compCol) {
  if (count > 0) writeIndex = writeIndex == kDisplacementSlots - 1 ? 0 : writeIndex + 1;
  history[writeIndex] = Displacement{row - compRow, col - compCol, t};
  if (count < kDisplacementSlots) ++count;
}

Shift PredictShift(uint32_t tNow, uint32_t tPrev, int skip, int length) {
  const uint32_t dt = tNow - tPrev;
  if (dt <= 50 || dt >= 4200) return {};
  double sr = 0, sc = 0;
  int used = 0;
  if (count >= skip + 2) {
    int c = writeIndex;
    for (int remaining = count; remaining > 0 && used < length;) {
      --remaining;
      if (skip > 0) {
        c = Previous(c);
        --skip;
        continue;
      }
      const Displacement& newer = history[c];
      c = Previous(c);
      // The oldest recorded displacement pairs with a slot that may never
      // have been written; its large interval makes it count for little.
      const double delta = static_cast<double>(newer.stamp) - static_cast<double>(history[c].stamp);
      sr += newer.row / delta;
      sc += newer.col / delta;
      ++used;
    }
  }
  if (used > 0) {
    sr = dt * sr / used;
    sc = dt * sc / used;
  }
  return Shift{Truncate(sr), Truncate(sc)};
}
