#pragma once
// How long the capture thread waits after a frame before it reads the next,
// from capture_interval_ms:
//   > 0  that pause after every frame, whatever the source (100, the built-in
//        default: about ten frames a second, the rest of a live camera's skipped)
//   0    no pause for a live source, which delivers at its own rate; a recording
//        (video file, image sequence) is read at its stated frame rate, 25 a
//        second when it states none, without catching up in a burst after a stall
//
//   FramePacer pacer(0, 30);       // a 30 frames-a-second recording
//   pacer.WaitAfterFrame(t0)       -> 33   (the next frame is due at t0 + 33.3 ms)
//   pacer.WaitAfterFrame(t0 + 10)  -> 57   (the one after at t0 + 66.7 ms)

#include <chrono>

inline constexpr double kUnstatedFrameRate = 25;

class FramePacer {
 public:
  using Clock = std::chrono::steady_clock;
  // `recordingRate`: frames a second a recording states (0 or less: none
  // stated); ignored for a live source.
  FramePacer(int intervalMs, bool live, double recordingRate);
  // After a frame read at `now`: milliseconds to wait, 0 or more.
  int WaitAfterFrame(Clock::time_point now);

 private:
  int intervalMs_;
  bool live_;
  Clock::duration period_{};
  bool started_ = false;
  Clock::time_point due_;  // when the next frame of a recording is due
};
