#pragma once
// The target's own recent motion: a history of its measured displacements
// (32 slots, time-stamped) and their extrapolation over the interval between
// two frames. Used on the tracking thread only.

#include <cstdint>

#include "settings/ParameterSet.h"

struct Shift {
  int row = 0;
  int col = 0;
};

// Write index 0 and count 0; the stored slots stay as they are.
void ResetDisplacements();
// Stores (row - compRow, col - compCol) with stamp t in the next slot.
void RecordDisplacement(uint32_t t, int row, int col, int compRow, int compCol);
// Mean velocity of up to `length` newest displacements after passing over
// `skip` of them, times the frame interval tNow - tPrev; no shift for an
// interval of 50 ms or less, or 4200 ms or more.
Shift PredictShift(uint32_t tNow, uint32_t tPrev, int skip, int length);
