#pragma once
// The first target pick: once per process, on the first frame the tracking
// thread processes, the tracking mode refines the configured start, and
// tracking starts there.

#include <atomic>

class TrackingStep;

// Set once by AcquireTarget and never cleared.
extern std::atomic<bool> targetPicked;

// Has the step's mode pick the target on trackerInput (the exact mode moves
// the target position to the corner found, or leaves it; the robust mode keeps
// its window where it is given and holds the frame for its first model), sets
// targetPicked and calls StartTracking.
void AcquireTarget(TrackingStep& step);
