/*
 * Defines the one shared track result and the re-target offset: a window 64 wide and 48 high gives
 * {28, 32} in mode 0.
 */
#include "head/TargetTrack.h"

TargetTrack targetTrack;

namespace {
constexpr int kRetargetRowOffset = 4;  // rows below the window's centre
}

RetargetOffset RetargetOffsetOfWindow(unsigned windowWidth, unsigned windowHeight, int trackerMode) {
  if (trackerMode != 0) return {kRetargetRowOffset, 0};
  return {static_cast<int>(windowHeight / 2) + kRetargetRowOffset, static_cast<int>(windowWidth / 2)};
}
