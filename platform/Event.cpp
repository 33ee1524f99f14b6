/*
 * Builds a self-resetting event on an eventfd counter. Set adds to the counter, the waits poll for
 * it, and TryConsume takes the signal by reading. Polling only shows that a signal was there, so a
 * wait succeeds on an event only once its read does, and otherwise polls again until the deadline.
 */
#include "platform/Event.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline, int timeoutMs) {
  // poll takes a negative time-out as no limit.
  if (timeoutMs < 0) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Polls up to two descriptors; returns the index of the first readable one,
// -1 on time-out, -2 on failure.
int PollTwo(int fd0, int fd1, int timeoutMs) {
  pollfd fds[2] = {{fd0, POLLIN, 0}, {fd1, POLLIN, 0}};
  // A negative fd1 means that only fd0 is polled.
  int n = fd1 >= 0 ? 2 : 1;
  for (;;) {
    int r = ::poll(fds, n, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -2;
    if (r == 0) return -1;
    // The lower index wins when both are readable.
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents & (POLLERR | POLLNVAL)) return -2;
      if (fds[i].revents & (POLLIN | POLLHUP)) return i;
    }
    return -2;
  }
}

}  // namespace

Event::Event() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void Event::Set() {
  uint64_t one = 1;
  // A full counter cannot happen (we add one per Set and read resets it).
  [[maybe_unused]] auto n = ::write(fd_.Get(), &one, sizeof one);
}

bool Event::TryConsume() {
  uint64_t value = 0;
  // The read returns the whole count and zeroes it, so several Sets before one read make a single
  // signal. The descriptor is non-blocking, so with no signal pending the read fails at once.
  return ::read(fd_.Get(), &value, sizeof value) == sizeof value;
}

WaitResult Event::Wait(int timeoutMs) {
  // Fixed once, so losing a signal to another waiter does not restart the full time-out.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int r = PollTwo(fd_.Get(), -1, RemainingMs(deadline, timeoutMs));
    if (r == -2) return WaitResult::Failed;
    if (r == -1) return WaitResult::Timeout;
    // Another waiter may have consumed the signal between poll and read.
    if (TryConsume()) return WaitResult::Signalled;
  }
}

WaitResult WaitAny(Event& first, Event& second, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int r = PollTwo(first.Fd(), second.Fd(), RemainingMs(deadline, timeoutMs));
    if (r == -2) return WaitResult::Failed;
    if (r == -1) return WaitResult::Timeout;
    // With both events set, first is reported and second keeps its signal for the next call;
    // StatusLoop thus sees a stop before a wake.
    if (first.TryConsume()) return WaitResult::Signalled;
    if (second.TryConsume()) return WaitResult::Second;
  }
}

WaitResult WaitEventOrFd(Event& event, int fd, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int r = PollTwo(event.Fd(), fd, RemainingMs(deadline, timeoutMs));
    if (r == -2) return WaitResult::Failed;
    if (r == -1) return WaitResult::Timeout;
    // fd is not read here, so its data stays for the caller, and until that is read further calls
    // return Second at once unless the event is set.
    if (r == 1) return WaitResult::Second;
    if (event.TryConsume()) return WaitResult::Signalled;
  }
}
