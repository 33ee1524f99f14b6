#pragma once
// The control thread owns the CAN adapter for the whole run: it creates the
// driver named by CAN_device, opens it with CAN_port and CAN_speed (retrying
// every 1000 ms), then receives one message at a time (200 ms time-out),
// hands each to HandleHeadMessage, and gives the calibration walk one step on
// every pass. A receive failure closes and reopens the driver. Other threads
// transmit through DriverTransmitHook, which drops messages while no driver
// is open.

#include <memory>
#include <string>

#include "head/CANHWDriver.h"
#include "head/CANMessage.h"

// Where the calibration walk plugs into the control thread. Every member may
// be null; the walk registers them before the control thread starts.
struct CalibrationWalkHooks {
  // Start of a control-thread run: create and publish the calibration object
  // and clear the walk's flags.
  void (*beginRun)() = nullptr;
  // Once per receive pass, also in the last pass and after a receive failure,
  // with the receive record and the driver; it steps a walk in progress.
  void (*pass)(CANMessage& record, CANHWDriver& driver) = nullptr;
  // Starts a walk around a start position in degrees ("Rotate").
  void (*request)(double startAzimuth, double startElevation) = nullptr;
};

void RegisterCalibrationWalk(const CalibrationWalkHooks& hooks);

// CANKvaser for device 2, CANCanlab for any other value.
std::unique_ptr<CANHWDriver> CreateDriver(int device);
using DriverFactory = std::unique_ptr<CANHWDriver> (*)(int device);
// Replaces CreateDriver for the next start (tests); nullptr restores it.
void SetDriverFactory(DriverFactory factory);

// Both return 0; starting a running thread or stopping a stopped one does nothing.
int StartControlThread();
int StopControlThread();

// True from StopControlThread's request until the next start, so that work
// inside a pass (the walk's repeated head messages) can give up early.
bool ControlThreadStopRequested();

// The transmit hook registered by StartControlThread.
void DriverTransmitHook(const CANMessage& message);

// "Real position": the head's azimuth and elevation as "%3.2f" texts.
struct RealPositionTexts {
  std::string azimuth;
  std::string elevation;
};
RealPositionTexts ShowRealPosition();

// "Rotate": asks the calibration walk to start at the given position
// (degrees). 0, or -1 when no calibration walk is registered.
int RequestRotation(int azimuth, int elevation);
