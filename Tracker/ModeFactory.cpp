/*
 * Picks one of two mode factories and hands the caller ownership.
 */
#include "Tracker/ModeFactory.h"

#include "Tracker/ExactMode.h"
#include "Tracker/RobustTracker.h"

std::unique_ptr<TrackerMode> CreateTrackerMode(int trackerMode) {
  return trackerMode == 1 ? CreateRobustMode() : CreateExactMode();
}
