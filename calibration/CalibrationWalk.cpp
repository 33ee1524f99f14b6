#include "calibration/CalibrationWalk.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "Tracker/Prediction.h"
#include "Tracker/TargetTrack.h"
#include "calibration/CalibrationModel.h"
#include "calibration/MeasurementFiles.h"
#include "head/Commands.h"
#include "head/ControlThread.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"

CalibrationWalkState calibrationWalk;

namespace {

constexpr int kReferenceBase = 60;  // pixels
// A re-target point (SetTargetPoint) comes at twice the tracker's resolution,
// aimed at the window's centre, 4 rows below it: the tracker takes
// col = x/2 - width/2 and row = y/2 - height/2 - 4.
constexpr int kRetargetRowOffset = 4;
constexpr auto kOperationalRetry = std::chrono::milliseconds(10);

std::mutex runBegunLock;
std::condition_variable runBegunSignal;
unsigned runsBegun = 0;

// The head reports 0..360 degrees while the walk's targets follow the typed
// start, which may be negative (-90, or a grid around the horizon): angles
// are compared, and the grid's points recorded, the way round nearest the target.
double Beside(double target, double angle) { return target + std::remainder(angle - target, 360.0); }

bool Near(double target, double angle) {
  return std::fabs(std::remainder(angle - target, 360.0)) <= kWalkArrivalTolerance;
}

// What the walk reads of the tracker in one pass.
struct TrackView {
  int col = 0;
  int row = 0;
  unsigned windowWidth = 0;
  unsigned windowHeight = 0;
  uint32_t frames = 0;
};

TrackView PublishedTrackView() {
  std::lock_guard lock(reportLock);
  const PublishedTrack& p = targetTrack.published;
  return {p.col, p.row, p.windowWidth, p.windowHeight, p.frames};
}

// Results the tracker publishes at a grid point before the head moves on. Its
// motion prediction extrapolates the newest predict_length displacements
// after skipping predict_active_skip: a move begun sooner is searched for
// where the last move would have carried the target, and a turn of the
// spiral then loses it.
uint32_t PointSettleFrames() {
  const ParameterSet& p = parameters;
  if (p.predict_type != 1) return kSettleFrames;
  const int64_t rest = int64_t{p.predict_active_skip} + p.predict_length + 1;
  return static_cast<uint32_t>(std::clamp<int64_t>(rest, kSettleFrames, kDisplacementSlots + 1));
}

// True once the head is at its target and the tracker has published
// `needed` results since a pass first found it there.
bool ViewSettled(CalibrationWalkState& w, bool arrived, uint32_t frames, uint32_t needed = kSettleFrames) {
  if (!arrived) {
    w.arrivalSeen = false;
    return false;
  }
  if (!w.arrivalSeen) {
    w.arrivalSeen = true;
    w.arrivalFrame = frames;
  }
  return frames - w.arrivalFrame >= needed;
}

void SetTarget(CalibrationWalkState& w, double azimuth, double elevation) {
  w.targetAzimuth = azimuth;
  w.targetElevation = elevation;
  w.arrivalSeen = false;
}

struct CameraView {
  double focal = 0;
  int index = 0;
};

CameraView ActiveCamera() {
  std::lock_guard lock(commandLock);
  return {commands.focalLength[commands.cameraIndex], commands.cameraIndex};
}

// Set when a line of measure.out could not be written; the step then ends the walk.
bool writeFailed = false;

// Frames that stop (the sequence ended, no source) would hold the walk forever.
constexpr uint32_t kNoFrameTimeoutMs = 10000;
struct FrameWatch {
  uint32_t frames = 0;
  uint32_t tick = 0;
  bool armed = false;
} frameWatch;

// True once no new tracker frame has come for kNoFrameTimeoutMs.
bool FramesStopped(uint32_t frames) {
  const uint32_t now = TickCount();
  if (!frameWatch.armed || frames != frameWatch.frames) {
    frameWatch = {frames, now, true};
    return false;
  }
  return now - frameWatch.tick > kNoFrameTimeoutMs;
}

void Say(const std::string& text) {
  std::fprintf(stderr, "orbivex: %s\n", text.c_str());
  TRACE_MESSAGE(text.c_str());
}

void Record(double azimuth, double elevation, int column, int row, double focal, int camera) {
  std::string error;
  if (WriteMeasurement(azimuth, elevation, column, row, focal, camera, &error) == 0) return;
  writeFailed = true;
  Say("Calibration walk stopped: a point could not be written: " + error);
}

void RecordPoint(double azimuth, double elevation, int column, int row) {
  const CameraView camera = ActiveCamera();
  Record(azimuth, elevation, column, row, camera.focal, camera.index);
}

// The head takes no position before it is operational.
void SendOperationalUntilAccepted(CANMessage& record) {
  while (SendHeadOperational(record) != 0 && !ControlThreadStopRequested()) {
    std::this_thread::sleep_for(kOperationalRetry);
  }
}

void SendEndOfWalk(CANMessage& record, CANHWDriver& driver) {
  record.SetId(MSG_HEAD_CONTROL);
  record.SetByte(0, kHeadEndOfWalk);
  record.SetLength(1);
  driver.Send(record);
}

// Puts the tracker back onto the target seen at the start.
void RetargetToStart(const CalibrationWalkState& w, const TrackView& track) {
  StartTracking();
  SetTargetPoint(2 * (w.startColumn + static_cast<int>(track.windowWidth / 2)),
                 2 * (w.startRow + static_cast<int>(track.windowHeight / 2) + kRetargetRowOffset));
}

// Entry i of the run's grid; no move when the grid was not built.
void GridMove(const CalibrationWalkState& w, int i, double& dAz, double& dEl) {
  const bool inGrid = i >= 0 && static_cast<size_t>(i) < w.gridOffsets.azimuth.size();
  dAz = inGrid ? w.gridOffsets.azimuth[i] : 0.0;
  dEl = inGrid ? w.gridOffsets.elevation[i] : 0.0;
}

void Sizing(CalibrationWalkState& w, double& curAz, double& curEl, const TrackView& track) {
  double errAz = std::fabs(w.targetAzimuth - curAz);
  if (errAz >= kAzimuthWrap) errAz -= 360;
  if (!w.startMoveSent) {
    SendHeadPosition(w.startAzimuth, w.startElevation);
    w.startMoveSent = true;
    SetTarget(w, w.startAzimuth, w.startElevation);
    errAz = 10;
  }
  const bool arrived = ViewSettled(w, errAz <= kWalkArrivalTolerance, track.frames);
  if (arrived && w.sizingSteps == 0) {
    w.startColumn = track.col;
    w.startRow = track.row;
  }
  const int distance = std::abs(w.referenceColumn - track.col);
  if (distance >= kReferenceDistance && arrived) {
    StartTracking();
    SendHeadPosition(curAz - kSizingStep, curEl);
    SetTarget(w, curAz - kSizingStep, w.targetElevation);
    ++w.sizingSteps;
  }
  if (distance <= kReferenceDistance && arrived) {
    w.gridStep = w.sizingSteps / (std::sqrt(static_cast<double>(w.gridPointCount)) - 1) * kSizingStep;
    curAz = w.startAzimuth;
    curEl = w.startElevation;
    Record(0, 0, 0, static_cast<int>(track.windowWidth), w.gridStep, w.sizingSteps);
    w.sizingSteps = 0;
    w.sizingDone = true;
    StopTracking();
  }
}

// Rule "step 0": back to the start (the sizing's last pass sets cur to it),
// and the run's grid is built for the n chosen now.
void StartGrid(CalibrationWalkState& w, double curAz, double curEl) {
  SendHeadPosition(curAz, curEl);
  headState.azimuthFresh = false;
  headState.elevationFresh = false;
  SetTarget(w, curAz, curEl);
  w.startRetargeted = false;
  w.step = 1;
  if (w.gridWanted) {
    w.runPoints = w.gridPointCount;
    w.gridOffsets = GenerateGridOffsets(w.runPoints, w.gridStep);
  }
}

// Sends tenth k (1..10) of move i: it ends k tenths of the way from the
// point where the move began, the last one at the target itself. Measured
// from the target rather than from where the head is, so that the head's
// truncation to whole counts neither swallows a tenth shorter than a count nor
// carries the head past the target's tolerance.
void SendTenth(CalibrationWalkState& w, int i, int k) {
  double dAz, dEl;
  GridMove(w, i, dAz, dEl);
  w.tenthsSent = k;
  w.stepAzimuth = w.targetAzimuth - dAz * (kGridMoveParts - k) / kGridMoveParts;
  w.stepElevation = w.targetElevation - dEl * (kGridMoveParts - k) / kGridMoveParts;
  SendHeadPosition(w.stepAzimuth, w.stepElevation);
}

// Point `step` is reached: record it and start the move to the next one. The
// start is recorded once the tracker, sent back to it, has had time to take
// its template there, before the head moves away.
void RecordAndMove(CalibrationWalkState& w, double curAz, double curEl, const TrackView& track) {
  int column = track.col, row = track.row;
  if (w.step == 1 && !w.startRetargeted) {
    RetargetToStart(w, track);
    w.startRetargeted = true;
    w.arrivalFrame = track.frames;  // settles anew from the request
    return;
  }
  if (w.step == 1) {
    column = w.startColumn;
    row = w.startRow;
  } else {
    StartTracking();
  }
  RecordPoint(curAz, curEl, column, row);
  double dAz, dEl;
  GridMove(w, w.step - 1, dAz, dEl);
  SetTarget(w, curAz + dAz, curEl + dEl);
  SendTenth(w, w.step - 1, 1);
  // The axis that does not move must still report before the next decision.
  if (dAz == 0) headState.azimuthFresh = false;
  if (dEl == 0) headState.elevationFresh = false;
  ++w.step;
}

// The head hears the end of the walk; the run's state is cleared.
void EndRun(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver) {
  SendEndOfWalk(record, driver);
  w.walkDone = true;
  w.gridWanted = false;
  w.sizingDone = false;
  w.startMoveSent = false;
  w.calibrationMode = false;
  w.step = -1;
}

void FinishRun(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver, double curAz, double curEl,
               const TrackView& track) {
  EndRun(w, record, driver);
  RecordPoint(curAz, curEl, track.col, track.row);
  StopTracking();
  w.gridOffsets = {};
}

// Ends a walk before its last point; what it measured stays in measure.out.
void AbandonRun(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver) {
  EndRun(w, record, driver);
  StopTracking();
  w.gridOffsets = {};
}

// The first rule that matches applies.
void Walk(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver, double curAz, double curEl, bool arrived,
          bool tenthArrived, const TrackView& track) {
  if (w.step == 0) {
    StartGrid(w, curAz, curEl);
    return;
  }
  // At the start the tracker is stopped, then re-targeted, which clears its
  // prediction; every later point waits for the prediction to come to rest.
  const bool settled = ViewSettled(w, arrived, track.frames, w.step == 1 ? kSettleFrames : PointSettleFrames());
  if (settled && w.step != w.runPoints) {
    RecordAndMove(w, curAz, curEl, track);
  } else if (settled) {
    FinishRun(w, record, driver, curAz, curEl, track);
  } else if (!arrived && w.step >= 2 && tenthArrived) {
    SendTenth(w, w.step - 2, std::min(w.tenthsSent + 1, kGridMoveParts));
  }
}

}  // namespace

void SetGridPointCount(int count) { calibrationWalk.gridPointCount = count; }

void RequestCalibrationWalk(double startAzimuth, double startElevation) {
  CalibrationWalkState& w = calibrationWalk;
  w.startAzimuth = startAzimuth;
  w.startElevation = startElevation;
  w.walkDone = false;
  w.gridWanted = true;
  w.calibrationMode = true;
}

void BeginCalibrationRun() {
  CreateCalibrationModel();
  CalibrationWalkState& w = calibrationWalk;
  w.calibrationMode = false;
  w.walkDone = false;
  w.gridWanted = false;
  w.step = -1;
  w.sizingDone = false;
  w.sizingSteps = 0;
  w.startMoveSent = false;
  w.startRetargeted = false;
  w.arrivalSeen = false;
  w.gridOffsets = {};
  w.runPoints = 0;
  w.referenceColumn = kReferenceBase - static_cast<int>(PublishedTrackView().windowWidth / 2);
  {
    std::lock_guard lock(runBegunLock);
    ++runsBegun;
  }
  runBegunSignal.notify_all();
}

void CalibrationWalkStep(CANMessage& record, CANHWDriver& driver) {
  CalibrationWalkState& w = calibrationWalk;
  if (!w.calibrationMode || w.walkDone) {
    frameWatch.armed = false;  // a walk's watch starts with its first step
    return;
  }
  if (!headState.initialiseSent) SendHeadInitialise(record);
  if (!headState.headReady || !headState.azimuthFresh || !headState.elevationFresh) return;

  double curAz = headState.realAzimuth, curEl = headState.realElevation;
  const bool arrived = Near(w.targetAzimuth, curAz) && Near(w.targetElevation, curEl);
  const bool tenthArrived = Near(w.stepAzimuth, curAz) && Near(w.stepElevation, curEl);
  const TrackView track = PublishedTrackView();
  if (FramesStopped(track.frames)) {
    Say("Calibration walk stopped: no frame from the tracker for " + std::to_string(kNoFrameTimeoutMs / 1000) +
        " s; the points measured so far are kept");
    AbandonRun(w, record, driver);
    return;
  }

  if (w.step == -1) {
    Record(0, 0, 0, 0, 0, 0);
    curAz = w.startAzimuth;
    curEl = w.startElevation;
    SendOperationalUntilAccepted(record);
    w.step = 0;
  }
  if (!w.sizingDone) {
    Sizing(w, curAz, curEl, track);
  } else {
    curAz = Beside(w.targetAzimuth, curAz);
    curEl = Beside(w.targetElevation, curEl);
  }
  if (w.sizingDone) Walk(w, record, driver, curAz, curEl, arrived, tenthArrived, track);
  // What is written stays; a walk that cannot write its points ends at once.
  if (std::exchange(writeFailed, false) && !w.walkDone) AbandonRun(w, record, driver);
}

void InstallCalibrationWalk() {
  RegisterCalibrationWalk({&BeginCalibrationRun, &CalibrationWalkStep, &RequestCalibrationWalk});
}

unsigned CalibrationRunsBegun() {
  std::lock_guard lock(runBegunLock);
  return runsBegun;
}

bool WaitForCalibrationRun(unsigned runsBefore, int timeoutMs) {
  std::unique_lock lock(runBegunLock);
  return runBegunSignal.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [runsBefore] { return runsBegun != runsBefore; });
}
