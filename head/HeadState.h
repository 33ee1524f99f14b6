#pragma once
// What the tracker knows about the head and its link. The dispatcher on the
// control thread writes the measured fields; other threads read them without
// a lock, each field a single atomic value (a reader may combine two
// messages' values). The driver and driverOpen change only on the control
// thread and only under driverLock, which every Send from another thread also
// takes, so a Send never overlaps the driver's Close or deletion. driverLock
// is never held across a Receive.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "head/CANHWDriver.h"

struct HeadState {
  std::atomic<double> realAzimuth{0};    // degrees
  std::atomic<double> realElevation{0};  // degrees
  std::atomic<bool> azimuthFresh{true};
  std::atomic<bool> elevationFresh{true};
  std::atomic<bool> headReady{false};
  std::atomic<bool> initialiseSent{false};
  std::atomic<uint16_t> syncValue{0};
  std::atomic<double> rollTotal{0};     // degrees
  std::unique_ptr<CANHWDriver> driver;  // changed under driverLock
  bool driverOpen = false;              // guarded by driverLock
};

extern HeadState headState;
extern std::mutex driverLock;

// Start of a control-thread run: both angles fresh, no initialise sent yet.
void ResetHeadRunState();

// The driver's Send when a driver is open, else -1 and nothing is sent.
int SendToOpenDriver(const CANMessage& message);

// Control-thread side of the driver's life, each step under driverLock.
void InstallDriver(std::unique_ptr<CANHWDriver> driver);
void MarkDriverOpen();
// driverOpen = false, then the driver's Close.
void CloseOpenDriver();
// Takes the driver out of HeadState; no Send can reach it afterwards.
std::unique_ptr<CANHWDriver> RemoveDriver();
