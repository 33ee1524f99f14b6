#pragma once
// The number of grid points of the next calibration walk (9, 25, 36 or 49),
// chosen in the main window's list and read by the walk on the control
// thread when a walk starts; 25 until the operator chooses.

#include <atomic>

inline std::atomic<int> gridPointCount{25};

inline void SetGridPointCount(int count) { gridPointCount.store(count); }
inline int GridPointCount() { return gridPointCount.load(); }
