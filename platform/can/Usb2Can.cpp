/*
 * Keeps a process-wide table of prepared adapters and routes each call to the one the calling
 * thread has selected. The order is prepare, select, open, then send or receive. A wait parks the
 * message it finds in the adapter, and the next read takes it from there before asking the
 * channel. Adapters and channels are shared pointers, so a call under way keeps its own alive
 * while another thread closes or destroys them.
 */
#include "platform/can/Usb2Can.h"

#include <charconv>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/can/CanChannel.h"

namespace {

struct Adapter {
  explicit Adapter(std::string endpointName) : name(std::move(endpointName)) {}
  const std::string name;
  std::mutex lock;  // channel and callback; never held across a wait
  std::shared_ptr<CanChannel> channel;
  USB2CAN_ReceiveCallback callback = nullptr;
  // Where both mutexes are needed, this one is taken before lock; the reverse order could
  // deadlock.
  std::mutex rxLock;  // the pending message, receiving side only
  std::optional<CanFrame> pending;
};

std::mutex adaptersLock;
std::map<int, std::shared_ptr<Adapter>> adapters;
int lastHandle = 0;
// Handles start at 1, so the initial 0 finds no adapter until the thread selects one.
thread_local int actualAdapter = 0;

std::shared_ptr<Adapter> Selected() {
  std::lock_guard lock(adaptersLock);
  auto it = adapters.find(actualAdapter);
  return it == adapters.end() ? nullptr : it->second;
}

// Copies the pointer under the lock, so the caller can use the channel for a long wait without
// holding it.
std::shared_ptr<CanChannel> ChannelOf(Adapter& adapter) {
  std::lock_guard lock(adapter.lock);
  return adapter.channel;
}

}  // namespace

int USB2CAN_PrepareAdapterEx(int mode, const char* adapter) {
  if (mode != 0 || !adapter) return 0;
  const char* end = adapter + std::strlen(adapter);
  int number = -1;
  auto [rest, error] = std::from_chars(adapter, end, number);
  // The whole text must be a number: "0" leads to the default name "can0", while "", "1x" and "-1"
  // are refused.
  if (error != std::errc{} || rest != end || number < 0) return 0;
  auto prepared = std::make_shared<Adapter>(CanInterfaceNameOr("can" + std::to_string(number)));
  std::lock_guard lock(adaptersLock);
  // After INT32_MAX the count restarts at 1, so handles still in the table are stepped over.
  do {
    lastHandle = lastHandle == INT32_MAX ? 1 : lastHandle + 1;
  } while (adapters.contains(lastHandle));
  adapters.emplace(lastHandle, std::move(prepared));
  return lastHandle;
}

void USB2CAN_SelectActualAdapter(int handle) { actualAdapter = handle; }

bool USB2CAN_Open(int bitrateKbit, int mode, USB2CAN_ReceiveCallback callback, int options) {
  auto adapter = Selected();
  if (!adapter || mode != USB2CAN_MODE_STANDARD || options != 0) return false;
  auto channel = std::make_shared<CanChannel>(adapter->name, true);
  if (channel->Connect() != 0 || channel->SetBitrate(bitrateKbit) != 0 || channel->BusOn() != 0) return false;
  // Reached only when all three steps succeeded; a failed open leaves the previous channel and
  // callback in place.
  std::lock_guard lock(adapter->lock);
  adapter->channel = std::move(channel);
  adapter->callback = callback;
  return true;
}

bool USB2CAN_Close() {
  auto adapter = Selected();
  if (!adapter) return false;
  std::shared_ptr<CanChannel> channel;
  {
    std::lock_guard lock(adapter->lock);
    channel = std::move(adapter->channel);
  }
  // Runs after the lock is released, so other calls on the adapter are not held up. A second close
  // finds no channel and returns false.
  if (channel) channel->BusOff();
  return channel != nullptr;
}

void USB2CAN_DestroyAdapter(int handle) {
  std::lock_guard lock(adaptersLock);
  adapters.erase(handle);
}

bool USB2CAN_GetCANMessage(USB2CAN_Message* message) {
  auto adapter = Selected();
  if (!adapter || !message) return false;
  std::lock_guard rx(adapter->rxLock);
  CanFrame frame;
  if (adapter->pending) {
    frame = *adapter->pending;
    adapter->pending.reset();
  } else {
    auto channel = ChannelOf(*adapter);
    if (!channel || channel->Receive(frame, 0) != 1) return false;
  }
  *message = USB2CAN_Message{};
  message->id = static_cast<uint16_t>(frame.id);
  message->length = frame.length;
  std::memcpy(message->data, frame.data, frame.length);
  return true;
}

void USB2CAN_WaitForRxMessage(int timeoutMs) {
  auto adapter = Selected();
  if (!adapter) return;
  USB2CAN_ReceiveCallback callback;
  {
    std::lock_guard rx(adapter->rxLock);
    if (adapter->pending) return;
    auto channel = ChannelOf(*adapter);
    if (!channel) return;
    CanFrame frame;
    // rxLock stays held through this wait, which keeps a second receiver out; sending needs only
    // lock and goes on.
    if (channel->Receive(frame, timeoutMs) != 1) return;
    adapter->pending = frame;
    std::lock_guard lock(adapter->lock);
    callback = adapter->callback;
  }
  // Called with both mutexes released, because a callback that fetches the message through
  // USB2CAN_GetCANMessage locks rxLock again.
  if (callback) callback();
}

bool USB2CAN_SendCANMessage(USB2CAN_Message message) {
  auto adapter = Selected();
  // The length limit also keeps the copy below within the record's 8 data bytes.
  if (!adapter || message.length > 8 || message.id > 0x7FF) return false;
  auto channel = ChannelOf(*adapter);
  if (!channel) return false;
  CanFrame frame;
  frame.id = message.id;
  frame.length = message.length;
  std::memcpy(frame.data, message.data, message.length);
  return channel->Send(frame) == 0;
}

const Usb2CanFunctions& SystemUsb2Can() {
  static const Usb2CanFunctions functions{&USB2CAN_PrepareAdapterEx,
                                          &USB2CAN_SelectActualAdapter,
                                          &USB2CAN_Open,
                                          &USB2CAN_Close,
                                          &USB2CAN_DestroyAdapter,
                                          &USB2CAN_GetCANMessage,
                                          &USB2CAN_WaitForRxMessage,
                                          &USB2CAN_SendCANMessage};
  return functions;
}
