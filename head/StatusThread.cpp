#include "head/StatusThread.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "head/Commands.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "platform/Event.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"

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
void SendPublishedTrack(int reportMode, int state) {
  PublishedTrack& t = targetTrack.published;
  // The half sizes travel in one byte each: a larger window is reported as the largest.
  TransmitMessage(TrackReportMessage(t.row - t.frameHeight / 2, t.col - t.frameWidth / 2,
                                     static_cast<int>(std::min(t.windowHeight >> 1, 255u)),
                                     static_cast<int>(std::min(t.windowWidth >> 1, 255u)), state, reportMode));
  statusReportState.lastTrackTime = TickCount();
  t.fresh = false;
}

// The last word on the bus before it closes (the control thread stops after
// this thread): the tracker no longer tracks, whatever it reported last.
void SendClosingReport() {
  const int mode = CurrentReportMode();
  std::lock_guard lock(reportLock);
  SendPublishedTrack(mode, kIdle);
}

bool Tracks(int state) { return state == kAcquiring || state == kTracking || state == kLost; }

void OnWake() {
  int mode = CurrentReportMode();
  std::lock_guard lock(reportLock);
  if (Tracks(targetTrack.published.state) || targetTrack.published.fresh)
    SendPublishedTrack(mode, targetTrack.published.state);
}

// The periodic reports, due by time whatever woke the thread: wakes at every
// frame or request must not starve them.
void SendDueReports() {
  int mode = CurrentReportMode();
  {
    std::lock_guard lock(reportLock);
    if (targetTrack.published.fresh || TickCount() - statusReportState.lastTrackTime > kTrackReportPeriodMs) {
      SendPublishedTrack(mode, targetTrack.published.state);
    }
  }
  std::lock_guard lock(reportLock);
  PublishedTrack& t = targetTrack.published;
  if (t.restartPending || TickCount() - statusReportState.lastStatusTime > kStatusPeriodMs) {
    TransmitMessage(TrackerStatusMessage(t.restartCode, t.restartValue));
    statusReportState.lastStatusTime = TickCount();
    t.restartPending = false;
  }
}

void StatusLoop() {
  for (;;) {
    switch (WaitAny(stopEvent, wakeEvent, kWaitMs)) {
      case WaitResult::Second:
        OnWake();
        SendDueReports();
        break;
      case WaitResult::Timeout:
        SendDueReports();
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
  SendClosingReport();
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
  TransmitMessage(SyncAckMessage(sync));
  return sync;
}

int ReportTargetAngles(uint16_t sync, double vertical, double horizontal) {
  if (!eventsExist) return -1;
  TransmitMessage(TargetAnglesMessage(sync, vertical, horizontal));
  return 0;
}

int ReportTargetConfidence(uint16_t sync) {
  if (!eventsExist) return -1;
  if (parameters.report_confidence == 0) return 0;
  double confidence = 0;
  int mode = 0;
  {
    std::lock_guard lock(reportLock);
    confidence = targetTrack.published.confidence;
    mode = targetTrack.published.mode;
  }
  TransmitMessage(TargetConfidenceMessage(sync, confidence, mode));
  return 0;
}
