/*
 * Drives one adapter of the USB2CAN-style library and converts between its message record and
 * CANMessage. The open, close, read and send calls take no handle, so the driver selects its own
 * adapter before it uses them. handle_ is 0 while there is no adapter to destroy.
 */
#include "head/CANCanlab.h"

namespace {

constexpr int kAdapterBitrateKbit = 1000;

// Messages are polled, never delivered through the library's callback.
void IgnoreReceiveNotice() {}

}  // namespace

CANCanlab::~CANCanlab() {
  if (handle_ != 0) {
    lib_.destroyAdapter(handle_);
    handle_ = 0;
  }
}

int CANCanlab::Open(int, int) {
  handle_ = lib_.prepareAdapterEx(0, "0");
  lib_.selectActualAdapter(handle_);
  bool ok = lib_.open(kAdapterBitrateKbit, USB2CAN_MODE_STANDARD, &IgnoreReceiveNotice, 0);
  if (ok) {
    open_ = true;
    return 0;
  }
  // A failed open gives the adapter back and zeroes handle_, so the destructor does not destroy it
  // again and the next try prepares a new one.
  lib_.destroyAdapter(handle_);
  handle_ = 0;
  open_ = false;
  return -1;
}

int CANCanlab::Close() {
  if (open_) {
    open_ = false;
    lib_.selectActualAdapter(handle_);
    lib_.close();
    lib_.destroyAdapter(handle_);
    handle_ = 0;
  }
  return 0;
}

int CANCanlab::Receive(int timeoutMs, CANMessage& message) {
  if (!open_) return -1;
  lib_.selectActualAdapter(handle_);
  USB2CAN_Message record{};
  // A message already queued is returned without waiting; an empty queue waits up to timeoutMs,
  // and one more look then decides between 1 and 0.
  if (!lib_.getCANMessage(&record)) {
    lib_.waitForRxMessage(timeoutMs);
    if (!lib_.getCANMessage(&record)) return 0;
  }
  message.Reset();
  message.SetId(record.id);
  message.SetLength(record.length);
  for (int i = 0; i < message.GetLength(); ++i) message.SetByte(i, record.data[i]);
  return 1;
}

int CANCanlab::Send(const CANMessage& message) {
  if (!open_) return -1;
  USB2CAN_Message record{};
  record.id = message.GetId();
  record.length = static_cast<uint8_t>(message.GetLength());
  for (int i = 0; i < message.GetLength(); ++i) record.data[i] = message.GetByte(i);
  lib_.selectActualAdapter(handle_);
  lib_.sendCANMessage(record);
  return 0;
}
