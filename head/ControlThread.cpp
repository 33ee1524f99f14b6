/*
 * Runs the thread that owns the CAN driver. ControlLoop creates the driver, OpenDriver tries until
 * it opens, and ReceiveLoop dispatches messages and steps the walk until a stop or a receive
 * failure. stopEvent ends the loops and cuts the retry wait short, while stopRequested lets work
 * inside a pass see the request. lifecycleLock keeps start and stop from overlapping.
 */
#include "head/ControlThread.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "head/CANCanlab.h"
#include "head/CANKvaser.h"
#include "head/HeadDispatch.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "platform/Event.h"
#include "platform/can/CanEndpoint.h"
#include "settings/ParameterSet.h"

namespace {

constexpr int kReopenDelayMs = 1000;
constexpr int kReportEveryAttempts = 10;
constexpr int kReceiveTimeoutMs = 200;
constexpr int kDeviceKvaser = 2;

std::mutex hooksLock;
CalibrationWalkHooks walkHooks;
std::atomic<DriverFactory> driverFactory{&CreateDriver};

// Lives as long as the process; drained at every start.
Event stopEvent;
std::atomic<bool> stopRequested{false};
std::mutex lifecycleLock;
std::thread controlThread;

CalibrationWalkHooks WalkHooks() {
  std::lock_guard lock(hooksLock);
  return walkHooks;
}

// The endpoint the drivers open: CAN_interface, else their own default name.
std::string EndpointName() {
  if (!parameters.CAN_interface.empty()) return parameters.CAN_interface;
  return parameters.CAN_device == 2 ? "can" + std::to_string(parameters.CAN_port) + " (CAN_port)" : "can0";
}

// Step 4: true once the driver is open, false when asked to stop. A failure
// is said at once and then every kReportEveryAttempts tries, not every second.
bool OpenDriver(CANHWDriver& driver) {
  for (int attempt = 0;; ++attempt) {
    SetCanInterfaceName(parameters.CAN_interface);
    // Cleared first, so that a driver which sets no errno is not reported with a stale reason.
    errno = 0;
    if (driver.Open(parameters.CAN_port, parameters.CAN_speed) == 0) return true;
    // Attempts 0, 10, 20 and so on print a line.
    if (attempt % kReportEveryAttempts == 0) {
      std::fprintf(stderr, "orbivex: cannot open the CAN endpoint %s: %s; retrying every second\n",
                   EndpointName().c_str(), errno != 0 ? std::strerror(errno) : "the adapter gives no reason");
    }
    if (stopEvent.Wait(kReopenDelayMs) != WaitResult::Timeout) return false;
  }
}

// Step 5: true when the thread must stop, false when the driver must be reopened.
bool ReceiveLoop(CANHWDriver& driver, CANMessage& record, const CalibrationWalkHooks& walk) {
  for (;;) {
    int r = driver.Receive(kReceiveTimeoutMs, record);
    if (r == 1) HandleHeadMessage(record);
    bool reopen = r != 0 && r != 1;
    // The stop is read before the walk's pass and acted on after it, so the walk gets a last step
    // before the driver is closed. A stop also outranks a failed receive: the thread ends instead
    // of reopening.
    bool last = stopEvent.TryConsume();
    if (walk.pass) walk.pass(record, driver);
    if (last) return true;
    if (reopen) return false;
  }
}

void ControlLoop() {
  // One copy serves the whole run; hooks registered later reach beginRun and pass only at the next
  // start.
  const CalibrationWalkHooks walk = WalkHooks();
  if (walk.beginRun) walk.beginRun();
  ResetHeadRunState();
  InstallDriver(driverFactory.load()(parameters.CAN_device));
  CANHWDriver& driver = *headState.driver;
  CANMessage record;
  for (;;) {
    if (!OpenDriver(driver)) break;
    MarkDriverOpen();
    bool stop = ReceiveLoop(driver, record, walk);
    CloseOpenDriver();
    if (stop) break;
  }
  RemoveDriver();
}

// Two decimals already fill the minimum width of 3, so nothing is padded: 7.456 gives "7.46".
std::string Degrees(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%3.2f", value);
  return text;
}

}  // namespace

void RegisterCalibrationWalk(const CalibrationWalkHooks& hooks) {
  std::lock_guard lock(hooksLock);
  walkHooks = hooks;
}

std::unique_ptr<CANHWDriver> CreateDriver(int device) {
  if (device == kDeviceKvaser) return std::make_unique<CANKvaser>();
  return std::make_unique<CANCanlab>();
}

void SetDriverFactory(DriverFactory factory) { driverFactory = factory ? factory : &CreateDriver; }

int StartControlThread() {
  std::lock_guard lock(lifecycleLock);
  if (controlThread.joinable()) return 0;
  // A stop signal left over from an earlier run would end the new thread at its first check.
  stopEvent.TryConsume();
  stopRequested = false;
  controlThread = std::thread(ControlLoop);
  RegisterTransmitHook(&DriverTransmitHook);
  return 0;
}

// The lock is held through the join, so a start from another thread waits until the old run has
// finished. The control thread must not call this, since it would be joining itself.
int StopControlThread() {
  std::lock_guard lock(lifecycleLock);
  if (!controlThread.joinable()) return 0;
  stopRequested = true;
  stopEvent.Set();
  controlThread.join();
  stopEvent.TryConsume();
  return 0;
}

bool ControlThreadStopRequested() { return stopRequested; }

void DriverTransmitHook(const CANMessage& message) { SendToOpenDriver(message); }

RealPositionTexts ShowRealPosition() { return {Degrees(headState.realAzimuth), Degrees(headState.realElevation)}; }

int RequestRotation(int azimuth, int elevation) {
  const CalibrationWalkHooks walk = WalkHooks();
  if (!walk.request) return -1;
  walk.request(azimuth, elevation);
  return 0;
}
