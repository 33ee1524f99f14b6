#pragma once
// The target's own recent motion: a history of its measured displacements
// (32 slots, time-stamped) and their extrapolation over the interval between
// two frames. The exact mode keeps one for its life.

#include <array>
#include <cstdint>

#include "settings/ParameterSet.h"

struct Shift {
  int row = 0;
  int col = 0;
};

class DisplacementHistory {
 public:
  // Write index 0 and count 0; the stored slots stay as they are.
  void Reset();
  // Stores (row - compRow, col - compCol) with stamp t in the next slot.
  void Record(uint32_t t, int row, int col, int compRow, int compCol);
  // Mean velocity of up to `length` newest displacements after passing over
  // `skip` of them, times the frame interval tNow - tPrev; no shift for an
  // interval of 50 ms or less, or 4200 ms or more.
  Shift Predict(uint32_t tNow, uint32_t tPrev, int skip, int length) const;

 private:
  struct Displacement {
    int row = 0;
    int col = 0;
    uint32_t stamp = 0;
  };
  std::array<Displacement, kDisplacementSlots> history_{};
  int writeIndex_ = 0;
  int count_ = 0;
};
