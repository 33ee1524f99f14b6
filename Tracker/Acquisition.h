#pragma once
// The first target pick: once per process, on the first frame the tracking
// thread processes, the configured start position moves to the strongest
// corner in a 20 x 20 block around it, and tracking starts there.

#include <atomic>

// Set once by AcquireTarget and never cleared.
extern std::atomic<bool> targetPicked;

// Reads trackerInput, moves the target position (tracking_row, tracking_col)
// to the corner found (or leaves it), sets targetPicked and calls
// StartTracking. The robust mode keeps its window where it is given and
// holds the frame for its first model (HoldRobustStart).
void AcquireTarget();
