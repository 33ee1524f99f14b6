#include "platform/CanEndpoint.h"

#include <mutex>

#include "platform/Slcan.h"
#include "platform/SocketCan.h"

namespace {

constexpr std::string_view kSlcanPrefix = "slcan:";

std::mutex nameLock;
std::string interfaceName;

}  // namespace

std::unique_ptr<CanEndpoint> OpenCanEndpoint(const std::string& name) {
  if (name.starts_with(kSlcanPrefix)) return OpenSlcanEndpoint(name.substr(kSlcanPrefix.size()));
  return OpenSocketCanEndpoint(name);
}

void SetCanInterfaceName(const std::string& name) {
  std::lock_guard lock(nameLock);
  interfaceName = name;
}

std::string CanInterfaceName() {
  std::lock_guard lock(nameLock);
  return interfaceName;
}

std::string CanInterfaceNameOr(const std::string& fallback) {
  std::string name = CanInterfaceName();
  return name.empty() ? fallback : name;
}
