#include "head/StatusThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "Tracker/TargetTrack.h"
#include "head/Commands.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "platform/Event.h"
#include "platform/Tick.h"

StatusReportState statusReportState;

namespace {

constexpr int kWaitMs = 100;
constexpr uint32_t kTrackReportPeriodMs = 5000;
constexpr uint32_t kStatusPeriodMs = 15000;

// The events live as long as the process; "existing" is the flag, so a late
// Wake or Report from another thread never touches a destroyed event.
Event stopEvent;
Event wakeEvent;
std::atomic<bool> eventsExist{false};
std::mutex lifecycleLock;
std::thread statusThread;

void Drain(Event& event) { event.TryConsume(); }

// Read under commandLock before reportLock is taken: the two are never held together.
int CurrentReportMode() {
  std::lock_guard lock(commandLock);
  return commands.reportMode;
}

// Caller holds reportLock.
void SendPublishedTrack(int reportMode) {
  PublishedTrack& t = targetTrack.published;
  // The half sizes travel in one byte each: a larger window is reported as the largest.
  SendTrackReport(t.row - t.frameHeight / 2, t.col - t.frameWidth / 2,
                  static_cast<int>(std::min(t.windowHeight >> 1, 255u)),
                  static_cast<int>(std::min(t.windowWidth >> 1, 255u)), t.state, reportMode);
  statusReportState.lastTrackTime = TickCount();
  t.fresh = false;
}

bool Tracks(int state) { return state == kAcquiring || state == kTracking || state == kLost; }

void OnWake() {
  int mode = CurrentReportMode();
  std::lock_guard lock(reportLock);
  if (Tracks(targetTrack.published.state) || targetTrack.published.fresh) SendPublishedTrack(mode);
}

void OnTimeout() {
  int mode = CurrentReportMode();
  {
    std::lock_guard lock(reportLock);
    if (targetTrack.published.fresh || TickCount() - statusReportState.lastTrackTime > kTrackReportPeriodMs) {
      SendPublishedTrack(mode);
    }
  }
  std::lock_guard lock(reportLock);
  PublishedTrack& t = targetTrack.published;
  if (t.restartPending || TickCount() - statusReportState.lastStatusTime > kStatusPeriodMs) {
    SendTrackerStatus(t.restartCode, t.restartValue);
    statusReportState.lastStatusTime = TickCount();
    t.restartPending = false;
  }
}

void StatusLoop() {
  for (;;) {
    switch (WaitAny(stopEvent, wakeEvent, kWaitMs)) {
      case WaitResult::Second:
        OnWake();
        break;
      case WaitResult::Timeout:
        OnTimeout();
        break;
      case WaitResult::Signalled:
      case WaitResult::Failed:
        return;
    }
  }
}

}  // namespace

int StartStatusThread() {
  std::lock_guard lock(lifecycleLock);
  if (statusThread.joinable()) return 0;
  Drain(stopEvent);
  Drain(wakeEvent);
  statusReportState = StatusReportState{};
  eventsExist = true;
  statusThread = std::thread(StatusLoop);
  return 0;
}

int StopStatusThread() {
  std::lock_guard lock(lifecycleLock);
  if (!statusThread.joinable()) return 0;
  stopEvent.Set();
  statusThread.join();
  eventsExist = false;
  Drain(stopEvent);
  Drain(wakeEvent);
  return 0;
}

int WakeStatusThread() {
  if (eventsExist) wakeEvent.Set();
  return 0;
}

uint16_t ReportSync() {
  if (!eventsExist) return 0;
  uint16_t sync = headState.syncValue;
  SendSyncAck(sync);
  return sync;
}

int ReportTargetAngles(uint16_t sync, double vertical, double horizontal) {
  if (!eventsExist) return -1;
  return SendTargetAngles(sync, vertical, horizontal);
}
