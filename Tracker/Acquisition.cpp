/*
 * Has the step pick its target before the flag goes up and tracking starts.
 */
#include "Tracker/Acquisition.h"

#include "Tracker/TrackingStep.h"
#include "head/Commands.h"
#include "video/FrameBuffers.h"

std::atomic<bool> targetPicked{false};

void AcquireTarget(TrackingStep& step) {
  step.Pick(frameBuffers.trackerInput);
  targetPicked = true;
  StartTracking();
}
