/*
 * Turns the mode number into a tracker the caller owns; an unknown number gets the exact mode.
 */
#include "Tracker/ModeFactory.h"

#include "Tracker/ExactMode.h"
#include "Tracker/LearnedMode.h"
#include "Tracker/RobustTracker.h"

std::unique_ptr<TrackerMode> CreateTrackerMode(int trackerMode) {
  if (trackerMode == 1) return CreateRobustMode();
  if (trackerMode == 2) return CreateLearnedMode();
  return CreateExactMode();
}
