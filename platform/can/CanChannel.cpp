/*
 * Moves frames through an endpoint held as a shared pointer and keeps the process-wide link
 * counters. Send and Receive copy the pointer under mutex_ and use it unlocked, so a Drop on
 * another thread cannot free it under them. Recovery runs only from Receive: a failed endpoint is
 * dropped there, and a later Receive finds none and tries to reopen it. Send with no endpoint
 * returns -1 at once and opens nothing.
 */
#include "platform/can/CanChannel.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/Deadline.h"
#include "platform/can/CanEndpointFactory.h"

namespace {

std::atomic<int> channelsUp{0};
std::atomic<uint32_t> framesIn{0};
std::atomic<uint32_t> framesOut{0};
std::atomic<uint32_t> linkErrors{0};
std::mutex nameLock;
std::string lastName;
std::atomic<bool> leaving{false};

long SecondsSince(std::chrono::steady_clock::time_point t) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t).count());
}

}  // namespace

CanLinkStats CanLinkStatistics() {
  CanLinkStats stats;
  {
    std::lock_guard lock(nameLock);
    stats.name = lastName;
  }
  stats.connected = channelsUp > 0;
  stats.framesIn = framesIn;
  stats.framesOut = framesOut;
  stats.errors = linkErrors;
  return stats;
}

void CanLinkLeaving() { leaving = true; }

CanChannel::~CanChannel() {
  if (countedUp_) --channelsUp;
}

// Moves channelsUp only when this channel's state differs from countedUp_, so repeated calls are
// harmless and one channel adds at most 1. The destructor relies on the same flag to take back its
// share.
void CanChannel::Recount() {
  const bool up = busOn_ && endpoint_ != nullptr;
  if (up == countedUp_) return;
  countedUp_ = up;
  if (!up) {
    --channelsUp;
    return;
  }
  ++channelsUp;
  std::lock_guard lock(nameLock);
  lastName = name_;
}

int CanChannel::Connect() {
  std::shared_ptr<CanEndpoint> endpoint = OpenCanEndpoint(name_);
  if (!endpoint) return -1;
  std::lock_guard lock(mutex_);
  endpoint_ = std::move(endpoint);
  return 0;
}

int CanChannel::SetBitrate(int kbit) {
  std::lock_guard lock(mutex_);
  if (!endpoint_ || endpoint_->SetBitrate(kbit) != 0) return -1;
  bitrate_ = kbit;
  return 0;
}

int CanChannel::BusOn() {
  std::lock_guard lock(mutex_);
  if (!endpoint_ || endpoint_->BusOn() != 0) return -1;
  busOn_ = true;
  Recount();
  return 0;
}

int CanChannel::BusOff() {
  std::lock_guard lock(mutex_);
  // busOn_ is cleared even while the endpoint is away, which also stops Reconnect from bringing
  // the link back.
  if (!std::exchange(busOn_, false) || !endpoint_) return 0;
  Recount();
  return endpoint_->BusOff();
}

std::shared_ptr<CanEndpoint> CanChannel::Current() {
  std::lock_guard lock(mutex_);
  return busOn_ ? endpoint_ : nullptr;
}

std::shared_ptr<CanEndpoint> CanChannel::Reconnect() {
  {
    std::lock_guard lock(mutex_);
    if (!busOn_ || endpoint_) return nullptr;
  }
  errno = 0;
  std::shared_ptr<CanEndpoint> endpoint = OpenCanEndpoint(name_);
  const int why = errno;
  // The endpoint was opened without the lock, so the state is checked again: after a BusOff or a
  // Connect in the meantime, the new endpoint is discarded. The bit rate goes in before BusOn, and
  // 0 means that none was ever set.
  std::lock_guard lock(mutex_);
  const bool back = endpoint && busOn_ && !endpoint_ && (bitrate_ == 0 || endpoint->SetBitrate(bitrate_) == 0) &&
                    endpoint->BusOn() == 0;
  if (!back) {
    if (const long tries = lost_ ? stillLost_.Due(std::chrono::steady_clock::now()) : -1; tries > 0) {
      std::fprintf(stderr, "%s: the CAN link %s is still lost after %ld s (%s; %ld tries to reopen it); reconnecting\n",
                   program_invocation_short_name, name_.c_str(), SecondsSince(lostAt_),
                   why != 0 ? std::strerror(why) : "it cannot be opened", tries);
    }
    return nullptr;
  }
  if (std::exchange(lost_, false)) {
    std::fprintf(stderr, "%s: the CAN link %s is back after %ld s\n", program_invocation_short_name, name_.c_str(),
                 SecondsSince(lostAt_));
  }
  endpoint_ = std::move(endpoint);
  Recount();
  return endpoint_;
}

void CanChannel::Drop(const std::shared_ptr<CanEndpoint>& failed, int why) {
  std::lock_guard lock(mutex_);
  // Another thread may already have replaced the endpoint. Comparing pointers keeps a late failure
  // of the old one from dropping its successor.
  if (endpoint_ == failed) {
    endpoint_.reset();
    if (busOn_ && !lost_ && !leaving) {
      lost_ = true;
      lostAt_ = std::chrono::steady_clock::now();
      stillLost_.Clear();
      stillLost_.Due(lostAt_);  // the loss itself is said here
      std::fprintf(stderr, "%s: the CAN link %s is lost (%s); reports are dropped until it is back; reconnecting\n",
                   program_invocation_short_name, name_.c_str(),
                   why != 0 ? std::strerror(why) : "the adapter stopped answering");
    }
  }
  Recount();
}

int CanChannel::Receive(CanFrame& frame, int timeoutMs) {
  const auto deadline = DeadlineAfter(timeoutMs);
  std::shared_ptr<CanEndpoint> endpoint = Current();
  if (!endpoint) endpoint = Reconnect();
  while (endpoint) {
    // A frame that does not pass the filter loops back with only the time left: with a time-out of
    // 100 ms, one filtered out after 30 ms leaves 70 ms to wait.
    int r = endpoint->Receive(frame, MsUntil(deadline));
    if (r == 1 && Passes(frame)) {
      ++framesIn;
      return 1;
    }
    if (r == 0) return 0;
    if (r < 0) {
      // Saved first, since later calls may overwrite errno.
      const int why = errno;
      ++linkErrors;
      Drop(endpoint, why);
      break;
    }
  }
  // Away or off the bus: wait out the time-out as a receive would.
  std::this_thread::sleep_until(deadline);
  return 0;
}

int CanChannel::Send(const CanFrame& frame) {
  std::shared_ptr<CanEndpoint> endpoint = Current();
  if (!endpoint) return -1;
  const int r = endpoint->Send(frame);
  ++(r == 0 ? framesOut : linkErrors);
  return r;
}
