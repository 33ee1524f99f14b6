#include "Tracker/Prediction.h"

#include <algorithm>
#include <cmath>

namespace {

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

void DisplacementHistory::Reset() {
  writeIndex_ = 0;
  count_ = 0;
}

void DisplacementHistory::Record(uint32_t t, int row, int col, int compRow, int compCol) {
  if (count_ > 0) writeIndex_ = writeIndex_ == kDisplacementSlots - 1 ? 0 : writeIndex_ + 1;
  history_[writeIndex_] = Displacement{row - compRow, col - compCol, t};
  if (count_ < kDisplacementSlots) ++count_;
}

Shift DisplacementHistory::Predict(uint32_t tNow, uint32_t tPrev, int skip, int length) const {
  const uint32_t dt = tNow - tPrev;
  if (dt <= 50 || dt >= 4200) return {};
  double sr = 0, sc = 0;
  int used = 0;
  if (count_ >= skip + 2) {
    int c = writeIndex_;
    for (int remaining = count_; remaining > 0 && used < length;) {
      --remaining;
      if (skip > 0) {
        c = Previous(c);
        --skip;
        continue;
      }
      const Displacement& newer = history_[c];
      c = Previous(c);
      // The oldest recorded displacement pairs with a slot that may never
      // have been written; its large interval makes it count_ for little.
      const double delta = static_cast<double>(newer.stamp) - static_cast<double>(history_[c].stamp);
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
