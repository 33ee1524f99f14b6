#include "app/OperatorInput.h"

#include "head/Commands.h"
#include "head/TargetTrack.h"

namespace {

bool TrackerBusy() {
  const int state = targetTrack.state;
  return state == kAcquiring || state == kTracking || state == kLost;
}

}  // namespace

void RetargetAt(FramePixel pixel) { SetTargetPoint(pixel.col * kTargetPointScale, pixel.row * kTargetPointScale); }

void RetargetToArea(FrameArea area) {
  RetargetAt({(area.topLeft.col + area.bottomRight.col) / 2, (area.topLeft.row + area.bottomRight.row) / 2});
  SetWindowSize(static_cast<unsigned>(area.bottomRight.col - area.topLeft.col + 1),
                static_cast<unsigned>(area.bottomRight.row - area.topLeft.row + 1));
}

void StopFromWindow() {
  // A re-target sets the tracker going without the start flag, and a stop acts
  // only on that flag: a start first makes the stop count either way.
  StartTracking();
  StopTracking();
}

void ToggleTracking() {
  if (TrackerBusy()) {
    StopFromWindow();
    return;
  }
  // A tracker that stopped itself (lost too long) still carries the start
  // flag, on which a start alone does nothing.
  StopTracking();
  StartTracking();
}

void PulseGrow() {
  for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kGrow, level);
}

void PulseShrink() {
  for (bool level : {false, true, false}) WindowStepLevel(WindowStep::kShrink, level);
}

bool HeldNudgeKeys::Set(NudgeKey key, bool down) {
  const int column = ColumnRate(), row = RowRate();
  held_ = down ? held_ | Bit(key) : held_ & ~Bit(key);
  return column != ColumnRate() || row != RowRate();
}

int HeldNudgeKeys::ColumnRate() const {
  return ((Held(NudgeKey::kRight) ? 1 : 0) - (Held(NudgeKey::kLeft) ? 1 : 0)) * kKeyNudgeRate;
}

int HeldNudgeKeys::RowRate() const {
  return ((Held(NudgeKey::kDown) ? 1 : 0) - (Held(NudgeKey::kUp) ? 1 : 0)) * kKeyNudgeRate;
}
