/*
 * Keeps the configured interface name behind a mutex and hands out copies, so a name already read
 * is unaffected by a later change.
 */
#include "platform/can/CanEndpoint.h"

#include <mutex>

namespace {

std::mutex nameLock;
std::string interfaceName;

}  // namespace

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
