#pragma once
// Puts the process-wide records a test touches back to a known state, so that
// a test starts the same whatever ran before it in the process. Each function
// resets one record; ResetRecords all of them. Hooks (tick source, transmit
// hook, driver factory) stay as each test sets them.

#include <mutex>

#include "head/Commands.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "settings/ParameterSet.h"

// No command pending, nothing locked.
inline void ResetCommands() {
  std::lock_guard lock(commandLock);
  commands = TrackerCommands{};
}

// Tracker idle, nothing published.
inline void ResetTrack() {
  {
    std::lock_guard lock(reportLock);
    targetTrack.published = PublishedTrack{};
  }
  targetTrack.state = kIdle;
}

// Head at 0, 0 with neither angle measured yet, not ready, no driver.
inline void ResetHeadState() {
  headState.realAzimuth = 0;
  headState.realElevation = 0;
  headState.azimuthFresh = false;
  headState.elevationFresh = false;
  headState.headReady = false;
  headState.initialiseSent = false;
  headState.syncValue = 0;
  headState.rollTotal = 0;
  RemoveDriver();
}

inline void ResetRecords() {
  ResetParameters();
  ResetCommands();
  ResetTrack();
  ResetHeadState();
}
