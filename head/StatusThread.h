#pragma once
// The status thread paces the tracker's reports: a track report whenever the
// tracking step has published a new result (or tracks) and at least every
// 5 s, a tracker status at least every 15 s and within 100 ms of a restart
// notice. It wakes on its wake event or every 100 ms. Tick differences are
// unsigned, so the cadence holds across the 32-bit tick wrap.

#include <cstdint>

struct StatusReportState {
  uint32_t lastTrackTime = 0;   // tick of the last track report
  uint32_t lastStatusTime = 0;  // tick of the last tracker status
};

// Written and read only by the status thread.
extern StatusReportState statusReportState;

int StartStatusThread();
int StopStatusThread();
// Asks for a track report now; does nothing when the thread was never started.
int WakeStatusThread();

// Stopping sends one last track report that says idle, so the bus is not
// left believing the tracker still tracks.
//
// Per-frame calls of the tracking step; they send only while the status
// thread's events exist (between Start and Stop).
// Acknowledges the head's sync value and returns it; 0 and nothing sent otherwise.
uint16_t ReportSync();
// Sends the target's angular offsets (degrees) with the sync value: 0, or -1 when not running.
int ReportTargetAngles(uint16_t sync, double vertical, double horizontal);
// With report_confidence = 1, sends the published confidence and tracker mode
// with the sync value (MSG_TARGET_CONFIDENCE), once per frame after the
// result is published: 0, or -1 when not running. Sends nothing otherwise.
int ReportTargetConfidence(uint16_t sync);
