#pragma once
// What the operator's mouse and keys on the video ask for, in the command
// functions the buttons and the remote source use.
//
//   left click        re-target there, as a remote re-target message would
//   dragged rectangle re-target to its centre and bring the window near its size
//   right click       stop tracking
//   Space             start tracking, or stop it when the tracker is busy
//   + / -             one grow / shrink press, as the buttons give
//   arrow keys        window rates while held, as the remote rates message
//
// Example: a click on frame pixel (column 120, row 45) is SetTargetPoint(240, 90).

#include "video/PictureFit.h"

void RetargetAt(FramePixel pixel);
void RetargetToArea(FrameArea area);
// Stops whatever runs: also a tracker that a re-target set going without a start.
void StopFromWindow();
void ToggleTracking();
// One whole press and release of the level commands.
void PulseGrow();
void PulseShrink();

// The window rates of the arrow keys held down. A remote rate moves the
// window by half its value in pixels per second.
inline constexpr int kKeyNudgeRate = 40;
enum class NudgeKey { kLeft, kRight, kUp, kDown };

class HeldNudgeKeys {
 public:
  // True when the rates changed.
  bool Press(NudgeKey key) { return Set(key, true); }
  bool Release(NudgeKey key) { return Set(key, false); }
  bool AnyHeld() const { return held_ != 0; }
  int ColumnRate() const;
  int RowRate() const;

 private:
  bool Set(NudgeKey key, bool down);
  bool Held(NudgeKey key) const { return (held_ & Bit(key)) != 0; }
  static unsigned Bit(NudgeKey key) { return 1u << static_cast<unsigned>(key); }
  unsigned held_ = 0;
};
