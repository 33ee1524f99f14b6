#pragma once
// The Canlab-style adapter driver over the USB2CAN-style library: adapter "0",
// polled, 1000 kbit/s, standard frames; the port and speed given to Open are
// not used. A closed driver makes no library call from Send or Receive.

#include "head/CANHWDriver.h"
#include "platform/can/Usb2Can.h"

class CANCanlab : public CANHWDriver {
 public:
  explicit CANCanlab(const Usb2CanFunctions& usb2can = SystemUsb2Can()) : lib_(usb2can) {}
  ~CANCanlab() override;
  int Open(int port, int speed) override;
  int Close() override;
  int Receive(int timeoutMs, CANMessage& message) override;
  int Send(const CANMessage& message) override;

 private:
  const Usb2CanFunctions lib_;
  int handle_ = 0;
};
