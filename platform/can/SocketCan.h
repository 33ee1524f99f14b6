#pragma once
// SocketCAN raw sockets ("can0", "vcan0"). The interface's bit rate belongs to
// the system (ip link set can0 type can bitrate 500000), so SetBitrate takes
// any rate; the interface is on the bus while it is up.

#include <linux/can.h>

#include <memory>
#include <string>

#include "platform/UniqueFd.h"
#include "platform/can/CanEndpoint.h"
#include "platform/can/CanFrame.h"

// false for error frames, which carry no CAN data.
bool FromSocketCan(const can_frame& in, CanFrame& out);
can_frame ToSocketCan(const CanFrame& in);

class SocketCanEndpoint : public CanEndpoint {
 public:
  explicit SocketCanEndpoint(UniqueFd socket) : socket_(std::move(socket)) {}
  int SetBitrate(int) override { return 0; }
  int BusOn() override { return 0; }
  int BusOff() override { return 0; }
  int Receive(CanFrame& frame, int timeoutMs) override;
  int Send(const CanFrame& frame) override;

 private:
  UniqueFd socket_;
};

// nullptr when the interface does not exist or the kernel has no SocketCAN.
std::unique_ptr<SocketCanEndpoint> OpenSocketCanEndpoint(const std::string& interfaceName);
