#pragma once
// A notice that may repeat for as long as its cause lasts (a source that does
// not open, a CAN link that stays away): said the first time, then at most
// once a period with the number of times it came up since it was last said, so
// a journal hears of it once a minute rather than every second.
//
//   RepeatedNotice notice;                        // period of a minute
//   notice.Due(t0)          ->  0   say it
//   notice.Due(t0 + 1 s)    -> -1   keep quiet (counted)
//   notice.Due(t0 + 60 s)   ->  2   say it: 2 times since it was last said
//   notice.Clear();                 the cause ended: the next one is said at once

#include <chrono>

class RepeatedNotice {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RepeatedNotice(Clock::duration period = std::chrono::minutes(1)) : period_(period) {}

  // One more occurrence at `now`: -1 when it is not to be said, otherwise the
  // occurrences since it was last said (this one included; 0 the first time).
  long Due(Clock::time_point now) {
    if (!said_) {
      said_ = true;
      saidAt_ = now;
      return 0;
    }
    ++since_;
    if (now - saidAt_ < period_) return -1;
    saidAt_ = now;
    const long count = since_;
    since_ = 0;
    return count;
  }
  void Clear() {
    said_ = false;
    since_ = 0;
  }

 private:
  Clock::duration period_;
  bool said_ = false;
  long since_ = 0;
  Clock::time_point saidAt_;
};
