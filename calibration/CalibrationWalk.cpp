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

#include "calibration/CalibrationModel.h"
#include "calibration/DataFolders.h"
#include "calibration/MeasurementFiles.h"
#include "head/Commands.h"
#include "head/ControlThread.h"
#include "head/HeadMessages.h"
#include "head/HeadState.h"
#include "head/TargetTrack.h"
#include "platform/Tick.h"
#include "settings/ParameterSet.h"
#include "trace/TraceStream.h"

CalibrationWalkState calibrationWalk;

namespace {

constexpr int kReferenceBase = 60;  // pixels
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

// What the walk reads of the tracker in one pass: one frame's published result.
PublishedTrack PublishedNow() {
  std::lock_guard lock(reportLock);
  return targetTrack.published;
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
bool ViewSettled(WalkRun& r, bool arrived, uint32_t frames, uint32_t needed = kSettleFrames) {
  if (!arrived) {
    r.arrivalSeen = false;
    return false;
  }
  if (!r.arrivalSeen) {
    r.arrivalSeen = true;
    r.arrivalFrame = frames;
  }
  return frames - r.arrivalFrame >= needed;
}

void SetTarget(WalkRun& r, double azimuth, double elevation) {
  r.targetAzimuth = azimuth;
  r.targetElevation = elevation;
  r.arrivalSeen = false;
}

struct CameraView {
  double focal = 0;
  int index = 0;
};

CameraView ActiveCamera() {
  std::lock_guard lock(commandLock);
  return {commands.focalLength[commands.cameraIndex], commands.cameraIndex};
}

// Frames that stop (the sequence ended, no source) would hold the walk forever.
constexpr uint32_t kNoFrameTimeoutMs = 10000;

// True once no new tracker frame has come for kNoFrameTimeoutMs.
bool FramesStopped(WalkFrameWatch& watch, uint32_t frames) {
  const uint32_t now = TickCount();
  if (!watch.armed || frames != watch.frames) {
    watch = {frames, now, true};
    return false;
  }
  return now - watch.tick > kNoFrameTimeoutMs;
}

void Say(const std::string& text) {
  std::fprintf(stderr, "orbivex: %s\n", text.c_str());
  TRACE_MESSAGE(text.c_str());
}

void Record(WalkRun& r, double azimuth, double elevation, int column, int row, double focal, int camera) {
  std::string error;
  if (WriteMeasurement(azimuth, elevation, column, row, focal, camera, &error) == 0) return;
  r.writeFailed = true;
  Say("Calibration walk stopped: a point could not be written: " + error);
}

void RecordPoint(WalkRun& r, double azimuth, double elevation, int column, int row) {
  const CameraView camera = ActiveCamera();
  Record(r, azimuth, elevation, column, row, camera.focal, camera.index);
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
void RetargetToStart(const WalkRun& r, const PublishedTrack& track) {
  const RetargetOffset o = RetargetOffsetOfWindow(track.windowWidth, track.windowHeight, track.mode);
  StartTracking();
  SetTargetPoint(2 * (r.startColumn + o.col), 2 * (r.startRow + o.row));
}

// Entry i of the run's grid; no move when the grid was not built.
void GridMove(const WalkRun& r, int i, double& dAz, double& dEl) {
  const bool inGrid = i >= 0 && static_cast<size_t>(i) < r.gridOffsets.azimuth.size();
  dAz = inGrid ? r.gridOffsets.azimuth[i] : 0.0;
  dEl = inGrid ? r.gridOffsets.elevation[i] : 0.0;
}

// Phase Start: the six-zero start line, the head made operational and sent
// to the start. False when measured_data is not ours to walk in.
bool StartRun(CalibrationWalkState& w, CANMessage& record) {
  WalkRun& r = w.run;
  std::string why;
  r.measuredFolder = HoldFolder(kMeasuredFolder, why);
  if (!r.measuredFolder.Valid()) {
    Say(std::string("Calibration walk not started: cannot walk in ") + kMeasuredFolder + ": " + why);
    return false;
  }
  Record(r, 0, 0, 0, 0, 0, 0);
  SendOperationalUntilAccepted(record);
  SendHeadPosition(w.request.startAzimuth, w.request.startElevation);
  SetTarget(r, w.request.startAzimuth, w.request.startElevation);
  r.phase = WalkPhase::Sizing;
  return true;
}

// Back to the start (the sizing's last pass sets cur to it), and the run's
// grid is built for the n chosen now.
void StartGrid(CalibrationWalkState& w, double curAz, double curEl) {
  WalkRun& r = w.run;
  SendHeadPosition(curAz, curEl);
  headState.azimuthFresh = false;
  headState.elevationFresh = false;
  SetTarget(r, curAz, curEl);
  r.phase = WalkPhase::AtStart;
  r.point = 1;
  if (w.request.gridWanted) {
    r.runPoints = w.request.gridPointCount;
    r.gridOffsets = GenerateGridOffsets(r.runPoints, r.gridStep);
  }
}

// Phase Sizing; on its last pass the grid starts at once.
void Sizing(CalibrationWalkState& w, double curAz, double curEl, const PublishedTrack& track) {
  WalkRun& r = w.run;
  double errAz = std::fabs(r.targetAzimuth - curAz);
  if (errAz >= kAzimuthWrap) errAz -= 360;
  const bool arrived = ViewSettled(r, errAz <= kWalkArrivalTolerance, track.frames);
  if (arrived && r.sizingSteps == 0) {
    r.startColumn = track.col;
    r.startRow = track.row;
  }
  const int distance = std::abs(w.referenceColumn - track.col);
  if (distance >= kReferenceDistance && arrived) {
    StartTracking();
    SendHeadPosition(curAz - kSizingStep, curEl);
    SetTarget(r, curAz - kSizingStep, r.targetElevation);
    ++r.sizingSteps;
  }
  if (distance <= kReferenceDistance && arrived) {
    const double startAz = w.request.startAzimuth, startEl = w.request.startElevation;
    r.gridStep = r.sizingSteps / (std::sqrt(static_cast<double>(w.request.gridPointCount)) - 1) * kSizingStep;
    Record(r, 0, 0, 0, static_cast<int>(track.windowWidth), r.gridStep, r.sizingSteps);
    r.sizingSteps = 0;
    StopTracking();
    StartGrid(w, startAz, startEl);
  }
}

// Sends tenth k (1..10) of move i: it ends k tenths of the way from the
// point where the move began, the last one at the target itself. Measured
// from the target rather than from where the head is, so that the head's
// truncation to whole counts neither swallows a tenth shorter than a count nor
// carries the head past the target's tolerance.
void SendTenth(WalkRun& r, int i, int k) {
  double dAz, dEl;
  GridMove(r, i, dAz, dEl);
  r.tenthsSent = k;
  r.stepAzimuth = r.targetAzimuth - dAz * (kGridMoveParts - k) / kGridMoveParts;
  r.stepElevation = r.targetElevation - dEl * (kGridMoveParts - k) / kGridMoveParts;
  SendHeadPosition(r.stepAzimuth, r.stepElevation);
}

// Grid point `point` is reached: record it and start the move to the next
// one. The start is recorded once the tracker, sent back to it, has had time
// to take its template there, before the head moves away.
void RecordAndMove(WalkRun& r, double curAz, double curEl, const PublishedTrack& track) {
  int column = track.col, row = track.row;
  if (r.phase == WalkPhase::AtStart) {
    RetargetToStart(r, track);
    r.phase = WalkPhase::FirstPoint;
    r.arrivalFrame = track.frames;  // settles anew from the request
    return;
  }
  if (r.phase == WalkPhase::FirstPoint) {
    column = r.startColumn;
    row = r.startRow;
  } else {
    StartTracking();
  }
  RecordPoint(r, curAz, curEl, column, row);
  double dAz, dEl;
  GridMove(r, r.point - 1, dAz, dEl);
  SetTarget(r, curAz + dAz, curEl + dEl);
  SendTenth(r, r.point - 1, 1);
  // The axis that does not move must still report before the next decision.
  if (dAz == 0) headState.azimuthFresh = false;
  if (dEl == 0) headState.elevationFresh = false;
  r.phase = WalkPhase::Grid;
  ++r.point;
}

// The request is closed and measured_data left to others.
void CloseRequest(CalibrationWalkState& w) {
  w.request.walkDone = true;
  w.request.gridWanted = false;
  w.request.calibrationMode = false;
  w.run.measuredFolder.Reset();
}

// The head hears the end of the walk; the request is closed.
void EndRun(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver) {
  SendEndOfWalk(record, driver);
  CloseRequest(w);
}

void FinishRun(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver, double curAz, double curEl,
               const PublishedTrack& track) {
  EndRun(w, record, driver);
  RecordPoint(w.run, curAz, curEl, track.col, track.row);
  StopTracking();
  w.run = WalkRun{};
}

// Ends a walk before its last point; what it measured stays in measure.out.
void AbandonRun(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver) {
  EndRun(w, record, driver);
  StopTracking();
  w.run = WalkRun{};
}

// Phases AtStart, FirstPoint and Grid; the first rule that matches applies.
void Walk(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver, double curAz, double curEl, bool arrived,
          bool tenthArrived, const PublishedTrack& track) {
  WalkRun& r = w.run;
  // At the start the tracker is stopped, then re-targeted, which clears its
  // prediction; every later point waits for the prediction to come to rest.
  const bool settled = ViewSettled(r, arrived, track.frames, r.point == 1 ? kSettleFrames : PointSettleFrames());
  if (settled && r.point != r.runPoints) {
    RecordAndMove(r, curAz, curEl, track);
  } else if (settled) {
    FinishRun(w, record, driver, curAz, curEl, track);
  } else if (!arrived && r.point >= 2 && tenthArrived) {
    SendTenth(r, r.point - 2, std::min(r.tenthsSent + 1, kGridMoveParts));
  }
}

// Publishes where the run stands for readers on other threads.
void ShowProgress(CalibrationWalkState& w) {
  WalkStage stage = WalkStage::kIdle;
  if (w.request.walkDone) {
    stage = WalkStage::kDone;
  } else if (w.request.calibrationMode) {
    stage = w.run.phase == WalkPhase::Start    ? WalkStage::kStarting
            : w.run.phase == WalkPhase::Sizing ? WalkStage::kSizing
                                               : WalkStage::kGrid;
  }
  if (stage == WalkStage::kGrid) {
    w.shownPoints = std::max(0, w.run.point - 1);
    w.shownPointCount = w.run.runPoints;
  } else if (stage == WalkStage::kDone) {
    w.shownPoints = w.shownPointCount.load();  // the finished run wrote every point; its count stays shown
  } else {
    w.shownPoints = 0;
    w.shownPointCount = 0;
  }
  w.shownPhase = stage;
}

}  // namespace

int WalkRun::Step() const {
  switch (phase) {
    case WalkPhase::Start:
      return -1;
    case WalkPhase::Sizing:
      return 0;
    default:
      return point;
  }
}

void SetGridPointCount(int count) { calibrationWalk.request.gridPointCount = count; }

void RequestCalibrationWalk(double startAzimuth, double startElevation) {
  WalkRequest& q = calibrationWalk.request;
  q.startAzimuth = startAzimuth;
  q.startElevation = startElevation;
  q.walkDone = false;
  q.gridWanted = true;
  q.calibrationMode = true;
}

void BeginCalibrationRun() {
  CreateCalibrationModel();
  CalibrationWalkState& w = calibrationWalk;
  w.request.calibrationMode = false;
  w.request.walkDone = false;
  w.request.gridWanted = false;
  w.run = WalkRun{};
  w.referenceColumn = kReferenceBase - static_cast<int>(PublishedNow().windowWidth / 2);
  ShowProgress(w);
  {
    std::lock_guard lock(runBegunLock);
    ++runsBegun;
  }
  runBegunSignal.notify_all();
}

namespace {

void StepWalk(CalibrationWalkState& w, CANMessage& record, CANHWDriver& driver) {
  if (!w.request.calibrationMode || w.request.walkDone) {
    w.run.frameWatch.armed = false;  // a walk's watch starts with its first step
    return;
  }
  // The tracker is stopping (SIGTERM, a close) in the middle of a walk: the
  // points measured so far stay, and the file and the operator are told.
  if (ControlThreadStopRequested() && w.run.phase != WalkPhase::Start) {
    const int points = w.run.runPoints > 0 ? w.run.runPoints : w.request.gridPointCount.load();
    const std::string shortBy = "the tracker stopped after " + std::to_string(std::max(0, w.run.point - 1)) +
                                " of its " + std::to_string(points) + " points";
    std::string error;
    if (WriteMeasurementNote("walk cut short: " + shortBy, &error) != 0) Say("cannot note the cut in " + error);
    Say("Calibration walk cut short: " + shortBy + "; measure.out keeps the points measured so far");
    AbandonRun(w, record, driver);
    return;
  }
  if (!headState.initialiseSent) SendHeadInitialise(record);
  if (!headState.headReady || !headState.azimuthFresh || !headState.elevationFresh) return;

  WalkRun& r = w.run;
  const double curAz = headState.realAzimuth, curEl = headState.realElevation;
  const bool arrived = Near(r.targetAzimuth, curAz) && Near(r.targetElevation, curEl);
  const bool tenthArrived = Near(r.stepAzimuth, curAz) && Near(r.stepElevation, curEl);
  const PublishedTrack track = PublishedNow();
  if (FramesStopped(r.frameWatch, track.frames)) {
    Say("Calibration walk stopped: no frame from the tracker for " + std::to_string(kNoFrameTimeoutMs / 1000) +
        " s; the points measured so far are kept");
    AbandonRun(w, record, driver);
    return;
  }

  switch (r.phase) {
    case WalkPhase::Start:
      if (!StartRun(w, record)) CloseRequest(w);
      break;
    case WalkPhase::Sizing:
      Sizing(w, curAz, curEl, track);
      break;
    case WalkPhase::AtStart:
    case WalkPhase::FirstPoint:
    case WalkPhase::Grid:
      Walk(w, record, driver, Beside(r.targetAzimuth, curAz), Beside(r.targetElevation, curEl), arrived, tenthArrived,
           track);
      break;
  }
  // What is written stays; a walk that cannot write its points ends at once.
  if (std::exchange(w.run.writeFailed, false) && !w.request.walkDone) AbandonRun(w, record, driver);
}

}  // namespace

void CalibrationWalkStep(CANMessage& record, CANHWDriver& driver) {
  StepWalk(calibrationWalk, record, driver);
  ShowProgress(calibrationWalk);
}

WalkProgress CalibrationWalkProgress() {
  const CalibrationWalkState& w = calibrationWalk;
  WalkProgress progress{w.shownPhase, w.shownPoints, w.shownPointCount};
  if (progress.phase != WalkStage::kSizing && progress.phase != WalkStage::kGrid && w.request.calibrationMode &&
      !w.request.walkDone)
    progress = {WalkStage::kStarting, 0, 0};
  return progress;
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
