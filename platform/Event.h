#pragma once
// Auto-reset event over an eventfd, so it can be polled together with other
// descriptors (CAN sockets, serial lines). Setting an already set event keeps
// it set once; a successful wait or test consumes the signal.

#include "platform/UniqueFd.h"

enum class WaitResult { Signalled, Second, Timeout, Failed };

class Event {
 public:
  Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  bool Valid() const { return fd_.Valid(); }
  int Fd() const { return fd_.Get(); }

  void Set();
  // Waits at most timeoutMs (negative: forever). Signalled or Timeout.
  WaitResult Wait(int timeoutMs);
  // Tests without waiting; true consumes the signal.
  bool TryConsume();

 private:
  UniqueFd fd_;
};

// Waits for the first of two events: Signalled for `first`, Second for `second`.
// When both are set, `first` wins and `second` stays set.
WaitResult WaitAny(Event& first, Event& second, int timeoutMs);

// Waits for the event or for `fd` to become readable: Signalled for the event,
// Second for the descriptor (nothing is read from it).
WaitResult WaitEventOrFd(Event& event, int fd, int timeoutMs);
