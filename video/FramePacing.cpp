#include "video/FramePacing.h"

FramePacer::FramePacer(int intervalMs, bool live, double recordingRate)
    : intervalMs_(intervalMs > 0 ? intervalMs : 0), live_(live) {
  const double rate = recordingRate > 0 && recordingRate <= 1000 ? recordingRate : kUnstatedFrameRate;
  period_ = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
}

int FramePacer::WaitAfterFrame(Clock::time_point now) {
  if (intervalMs_ > 0) return intervalMs_;
  if (live_) return 0;
  due_ = started_ ? due_ + period_ : now + period_;
  started_ = true;
  // Late by more than a frame (a stall, a slow disk): the schedule starts again from now.
  if (now - due_ > period_) due_ = now + period_;
  if (due_ <= now) return 0;
  // Rounded up, so that a frame is never read before it is due.
  const auto ahead = std::chrono::ceil<std::chrono::milliseconds>(due_ - now);
  return static_cast<int>(ahead.count());
}
