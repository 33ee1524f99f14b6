/*
 * Packs and unpacks little-endian frames and carries them over a pseudo-terminal or a named CAN
 * endpoint. Send and Receive take a shared copy of the endpoint under the lock and use it after
 * releasing the lock, so a waiting Receive does not block Drop, and the endpoint lives until that
 * call returns.
 */
#include "tools/headsim/SimBus.h"

#include "platform/can/CanEndpointFactory.h"
#include "platform/can/Slcan.h"

CanFrame BusFrame(uint32_t id, std::initializer_list<int> bytes) {
  CanFrame f;
  f.id = id;
  for (int b : bytes) f.data[f.length++] = static_cast<uint8_t>(b);
  return f;
}

CanFrame BusFrame16(uint32_t id, std::initializer_list<int> values) {
  CanFrame f;
  f.id = id;
  for (int v : values) {
    f.data[f.length++] = static_cast<uint8_t>(v);
    f.data[f.length++] = static_cast<uint8_t>(v >> 8);
  }
  return f;
}

// Bytes F6 FF combine to 65526 as an int; the cast makes that -10 here, while UInt16At keeps
// 65526.
int16_t Int16At(const CanFrame& f, int pos) { return static_cast<int16_t>(f.data[pos] | (f.data[pos + 1] << 8)); }
uint16_t UInt16At(const CanFrame& f, int pos) { return static_cast<uint16_t>(f.data[pos] | (f.data[pos + 1] << 8)); }

bool SimLink::OpenLog(const std::string& path) { return log_.Open(path, OnPty() ? "slcan0" : canInterface_); }

bool SimLink::Open() {
  std::shared_ptr<CanEndpoint> endpoint;
  if (OnPty()) {
    if (!pty_.Open(ptyLink_)) return false;
    endpoint = std::make_shared<SlcanEndpoint>(pty_.TakeMaster());
  } else {
    endpoint = OpenCanEndpoint(canInterface_);
    if (!endpoint || endpoint->BusOn() != 0) return false;
  }
  // The endpoint is published only once it is ready; a failed Open leaves endpoint_ unchanged.
  std::lock_guard lock(endpointLock_);
  endpoint_ = std::move(endpoint);
  return true;
}

void SimLink::Drop() {
  std::lock_guard lock(endpointLock_);
  endpoint_.reset();
  pty_.Close();
}

std::shared_ptr<CanEndpoint> SimLink::Endpoint() {
  std::lock_guard lock(endpointLock_);
  return endpoint_;
}

void SimLink::Send(const CanFrame& frame) {
  // With the link away the frame is dropped silently, neither queued nor logged.
  if (auto endpoint = Endpoint(); endpoint && endpoint->Send(frame) == 0) log_.Write(frame);
}

int SimLink::Receive(CanFrame& frame, int timeoutMs) {
  auto endpoint = Endpoint();
  const int r = endpoint ? endpoint->Receive(frame, timeoutMs) : -1;
  if (r != 1) return r;
  if (frame.length > 8) return 0;
  log_.Write(frame);
  return 1;
}
