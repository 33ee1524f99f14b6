/*
 * Picks the endpoint type by prefix: "slcan:/dev/ttyACM0" opens the serial device "/dev/ttyACM0",
 * while other names go to SocketCAN unchanged.
 */
#include "platform/can/CanEndpointFactory.h"

#include <string_view>

#include "platform/can/Slcan.h"
#include "platform/can/SocketCan.h"

namespace {

constexpr std::string_view kSlcanPrefix = "slcan:";

}  // namespace

std::unique_ptr<CanEndpoint> OpenCanEndpoint(const std::string& name) {
  if (name.starts_with(kSlcanPrefix)) return OpenSlcanEndpoint(name.substr(kSlcanPrefix.size()));
  return OpenSocketCanEndpoint(name);
}
