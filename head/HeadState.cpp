/*
 * Keeps one shared head state and guards its driver. A driver passes through InstallDriver,
 * MarkDriverOpen, CloseOpenDriver and RemoveDriver, and sends succeed only between the second and
 * third.
 */
#include "head/HeadState.h"

HeadState headState;
std::mutex driverLock;

void ResetHeadRunState() {
  headState.azimuthFresh = true;
  headState.elevationFresh = true;
  headState.initialiseSent = false;
}

int SendToOpenDriver(const CANMessage& message) {
  std::lock_guard lock(driverLock);
  // CloseOpenDriver leaves the driver installed, so a non-null pointer alone does not mean open.
  if (!headState.driverOpen || !headState.driver) return -1;
  return headState.driver->Send(message);
}

void InstallDriver(std::unique_ptr<CANHWDriver> driver) {
  std::lock_guard lock(driverLock);
  headState.driverOpen = false;
  headState.driver = std::move(driver);
}

void MarkDriverOpen() {
  std::lock_guard lock(driverLock);
  // Stays false when no driver is installed.
  headState.driverOpen = headState.driver != nullptr;
}

void CloseOpenDriver() {
  std::lock_guard lock(driverLock);
  headState.driverOpen = false;
  if (headState.driver) headState.driver->Close();
}

std::unique_ptr<CANHWDriver> RemoveDriver() {
  std::lock_guard lock(driverLock);
  headState.driverOpen = false;
  return std::move(headState.driver);
}
