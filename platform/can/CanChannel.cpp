#include "platform/can/CanChannel.h"

#include <atomic>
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

CanChannel::~CanChannel() {
  if (countedUp_) --channelsUp;
}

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
  std::shared_ptr<CanEndpoint> endpoint = OpenCanEndpoint(name_);
  std::lock_guard lock(mutex_);
  if (!endpoint || !busOn_ || endpoint_) return nullptr;
  if (bitrate_ != 0 && endpoint->SetBitrate(bitrate_) != 0) return nullptr;
  if (endpoint->BusOn() != 0) return nullptr;
  endpoint_ = std::move(endpoint);
  Recount();
  return endpoint_;
}

void CanChannel::Drop(const std::shared_ptr<CanEndpoint>& failed) {
  std::lock_guard lock(mutex_);
  if (endpoint_ == failed) endpoint_.reset();
  Recount();
}

int CanChannel::Receive(CanFrame& frame, int timeoutMs) {
  const auto deadline = DeadlineAfter(timeoutMs);
  std::shared_ptr<CanEndpoint> endpoint = Current();
  if (!endpoint) endpoint = Reconnect();
  while (endpoint) {
    int r = endpoint->Receive(frame, MsUntil(deadline));
    if (r == 1 && Passes(frame)) {
      ++framesIn;
      return 1;
    }
    if (r == 0) return 0;
    if (r < 0) {
      ++linkErrors;
      Drop(endpoint);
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
