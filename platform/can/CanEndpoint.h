#pragma once
// A Linux CAN endpoint, opened by name (platform/can/CanEndpointFactory.h).
// A Send never waits for a Receive in progress on another thread, and gives
// up instead of blocking when the link does not take the frame.

#include <memory>
#include <string>

#include "platform/can/CanFrame.h"

class CanEndpoint {
 public:
  virtual ~CanEndpoint() = default;
  // Bit rate in kbit/s: 0 taken, -1 the endpoint cannot run at it.
  virtual int SetBitrate(int kbit) = 0;
  // Joins or leaves the bus: 0, or -1 when the link failed.
  virtual int BusOn() = 0;
  virtual int BusOff() = 0;
  // 1 = a frame, 0 = none within the time-out, -1 = the endpoint has failed
  // (device gone) and must be reopened.
  virtual int Receive(CanFrame& frame, int timeoutMs) = 0;
  // 0 = handed to the link, -1 = dropped.
  virtual int Send(const CanFrame& frame) = 0;
};

// The configured endpoint name (the CAN_interface parameter), read by the CAN
// libraries whenever they open an adapter; empty selects their default.
void SetCanInterfaceName(const std::string& name);
std::string CanInterfaceName();
// The configured name, or `fallback` when none is configured.
std::string CanInterfaceNameOr(const std::string& fallback);
