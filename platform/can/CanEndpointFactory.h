#pragma once
// Opens a CAN endpoint named as the CAN_interface parameter names it:
//   "can0", "vcan1"           a SocketCAN raw socket on that interface
//   "slcan:/dev/ttyACM0"      the serial-line protocol on a serial device or
//   "slcan:/dev/pts/3"        a pseudo-terminal
// Apart from the endpoints it chooses between, so that they include only the interface.

#include <memory>
#include <string>

#include "platform/can/CanEndpoint.h"

// nullptr when the endpoint cannot be opened (no such interface or device).
std::unique_ptr<CanEndpoint> OpenCanEndpoint(const std::string& name);
