#pragma once
// The tracking mode for a tracker_mode value: 1 the robust mode, 2 the
// learned mode, any other the exact mode. Apart from the modes' interface, so that neither mode's header
// and the interface include each other.
//
//   TrackingStep step(CreateTrackerMode(parameters.tracker_mode));

#include <memory>

#include "Tracker/TrackerMode.h"

std::unique_ptr<TrackerMode> CreateTrackerMode(int trackerMode);
