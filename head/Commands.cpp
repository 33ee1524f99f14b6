#include "head/Commands.h"

#include "platform/Tick.h"

TrackerCommands commands;
std::mutex commandLock;
std::mutex reportLock;

namespace {
std::mutex closeHandlerLock;
std::function<void()> closeHandler;
}  // namespace

void StartTracking() {
  std::lock_guard lock(commandLock);
  if (commands.tracking) return;
  commands.tracking = true;
  commands.startRequest = true;
  commands.stopRequest = false;
}

void StopTracking() {
  std::lock_guard lock(commandLock);
  if (!commands.tracking) return;
  commands.tracking = false;
  commands.startRequest = false;
  commands.stopRequest = true;
}

void SetTargetPoint(int column, int row) {
  std::lock_guard lock(commandLock);
  commands.targetRequest = true;
  commands.targetColumn = column;
  commands.targetRow = row;
}

void WindowStepLevel(WindowStep step, bool on) {
  std::lock_guard lock(commandLock);
  const bool grow = step == WindowStep::kGrow;
  bool& level = grow ? commands.growLevel : commands.shrinkLevel;
  if (on == level) return;
  level = on;
  // A step after an opposite one not yet taken undoes it, as the two would in turn.
  if (on && !commands.sizeLocked) {
    PendingPresses& same = grow ? commands.growRequest : commands.shrinkRequest;
    PendingPresses& opposite = grow ? commands.shrinkRequest : commands.growRequest;
    if (opposite) {
      opposite = false;
    } else {
      same = true;
    }
  }
}

void SetWindowSize(unsigned width, unsigned height) {
  std::lock_guard lock(commandLock);
  if (commands.sizeLocked) return;
  commands.sizeRequest = true;
  commands.requestedWidth = width;
  commands.requestedHeight = height;
}

void LockWindowSize(bool on) {
  std::lock_guard lock(commandLock);
  if (on != commands.sizeLocked) commands.sizeLocked = on;
}

void SetReportMode(int mode) {
  std::lock_guard lock(commandLock);
  if (mode != commands.reportMode) commands.reportMode = mode;
}

void SetWindowRates(int columnRate, int rowRate) {
  std::lock_guard lock(commandLock);
  uint32_t now = TickCount();
  commands.rateTime = now;
  bool stopping = columnRate == 0 && rowRate == 0;
  bool fromRest = commands.columnRate == 0 && commands.rowRate == 0;
  // Starting from rest or stopping clears the accumulators and restarts the integration time, so
  // time spent at rest is not counted. A change from (5, 0) to (8, 0) does neither and keeps what
  // has accumulated.
  if (stopping || fromRest) {
    commands.columnAccumulator = 0.0;
    commands.rowAccumulator = 0.0;
    commands.integrationTime = now;
  }
  commands.columnRate = columnRate;
  commands.rowRate = rowRate;
}

void SelectCamera(int index) {
  if (index < 0 || index > 1) return;
  {
    std::lock_guard lock(commandLock);
    if (commands.cameraIndex != index) commands.cameraIndex = index;
  }
  // Called after the block has released commandLock, because StopTracking takes the same
  // non-recursive mutex. It runs even when the index is unchanged.
  StopTracking();
}

void RegisterCloseHandler(std::function<void()> handler) {
  std::lock_guard lock(closeHandlerLock);
  closeHandler = std::move(handler);
}

void RequestClose() {
  std::function<void()> handler;
  {
    std::lock_guard lock(closeHandlerLock);
    // The handler is copied and run without the lock, so it may itself call RegisterCloseHandler.
    // It runs on the caller's thread, which is the control thread for a remote close.
    handler = closeHandler;
  }
  if (handler) handler();
}
