#pragma once
// The automatic calibration run. "Rotate" asks for a run around a start
// position; the control thread then calls CalibrationWalkStep once per pass
// of its receive loop, and each call makes at most one decision:
//
//   start    the six-zero start line goes to measure.out and the head is
//            switched to operational (repeated until the driver takes it)
//   sizing   the head turns to the start, then in 0.17578-degree steps to
//            lower azimuth until the tracked target is within 5 pixels of
//            referenceColumn; the number of steps gives the grid spacing
//            steps / (sqrt(n) - 1) * 0.17578 and the sizing line
//            (0 0 0 window-width spacing steps) goes to measure.out
//   grid     back at the start, n points of the square spiral of
//            GridOffsets.h are recorded; each move between two points is
//            sent in ten parts, the next when the head has reached the end
//            of the last; the parts end k tenths of the way from the point
//            where the move began (the tenth at the target), so that the
//            head's whole counts never swallow a part shorter than a count
//            nor add up to carry the head past its target
//   end      the head-control message 0x201 [1] 00 leaves through the driver
//
// Arrival means within 0.08789 degrees (two head counts) on both axes, the
// way round nearest the target, and grid points are recorded in the frame of
// the typed start (-90.5, not 269.5), so a grid may cross 0 degrees. Sizing
// keeps its own rule: an azimuth error of 350 or more loses 360 once. A pass
// in which the head is not ready or has not reported both angles since they
// were last cleared does nothing. Nothing times out.
//
// The tracker sees the head late: the frame in flight when the head arrives
// still shows it turning. Every decision that reads the tracked position
// (sizing's column test, the start's position, a recorded point) waits until
// the tracker has published kSettleFrames results since the pass that first
// found the head at its target; the tenth-steps read only the head. At the
// grid points after the first it waits longer, until the tracker's motion
// prediction has seen only the head at rest (predict_active_skip +
// predict_length + 1 results with predict_type 1), so that a move in a new
// direction is not searched for along the last one.
//
// The first point is taken at the start itself. Sizing stops tracking with
// the target near the left edge, so at the first point the tracker is sent
// back to where the target was seen when the head first reached the start
// (a re-target request); once it has taken its template there, that image
// position is recorded as the first point's and the first move begins.

#include <atomic>
#include <cstdint>

#include "calibration/GridOffsets.h"
#include "calibration/WalkLimits.h"
#include "head/CANHWDriver.h"
#include "head/CANMessage.h"
#include "platform/UniqueFd.h"

inline constexpr double kWalkArrivalTolerance = 0.08789;  // degrees
inline constexpr double kSizingStep = 0.17578;            // degrees
inline constexpr int kReferenceDistance = 5;              // pixels
inline constexpr double kAzimuthWrap = 350;               // degrees
inline constexpr int kGridMoveParts = 10;
inline constexpr uint32_t kSettleFrames = 2;

// What the main window (Rotate, the grid-point list) and the control thread
// ask of the walk; written from both threads without a lock.
struct WalkRequest {
  std::atomic<bool> calibrationMode{false};                 // a run is requested and not finished
  std::atomic<bool> walkDone{false};                        // the last run finished
  std::atomic<bool> gridWanted{false};                      // build the grid when the walk starts
  std::atomic<double> startAzimuth{0};                      // degrees
  std::atomic<double> startElevation{0};                    // degrees
  std::atomic<int> gridPointCount{kDefaultGridPointCount};  // n of the next run: 9, 25, 36 or 49
};

// The phases of a run, in the order above; a finished run is back at Start.
enum class WalkPhase {
  Start,       // the next pass writes the start line and turns the head to the start
  Sizing,      // stepping to lower azimuth until the target nears referenceColumn
  AtStart,     // grid point 1: the head goes back to the start
  FirstPoint,  // grid point 1: the tracker is sent back to the start's target
  Grid,        // grid points 2..n: moving to `point` in tenths
};

// Whether the tracker still publishes frames while a walk waits on it.
struct WalkFrameWatch {
  uint32_t frames = 0;  // the tracker's published results when last seen to change
  uint32_t tick = 0;    // when that was
  bool armed = false;   // false until the walk's first step looks
};

// One run's progress; the control thread alone uses it, and a run begins and
// ends with run = WalkRun{}.
struct WalkRun {
  WalkPhase phase = WalkPhase::Start;
  int point = 0;  // the grid point being approached, 1..n, from AtStart on
  int sizingSteps = 0;
  double gridStep = 5.0;                          // degrees
  double targetAzimuth = 0, targetElevation = 0;  // full target of the move in progress
  double stepAzimuth = 0, stepElevation = 0;      // end of the tenth in progress
  int tenthsSent = 0;                             // of the move in progress
  GridOffsets gridOffsets;
  int runPoints = 0;  // n kept for the run
  // Where the target was seen when the head first reached the start.
  int startColumn = 0, startRow = 0;
  bool arrivalSeen = false;   // a pass has found the head at the current target
  uint32_t arrivalFrame = 0;  // the tracker's published results at that pass
  WalkFrameWatch frameWatch;
  bool writeFailed = false;  // a line of measure.out could not be written; the pass ends the walk
  // measured_data, held from the run's start to its end: two walks in one
  // folder would interleave their lines in measure.out.
  UniqueFd measuredFolder;

  // -1 before the start, 0 while sizing, then the grid point.
  int Step() const;
  bool SizingDone() const { return phase >= WalkPhase::AtStart; }
};

// How far a run has come, as the operator's status line shows it.
enum class WalkStage : int { kIdle, kStarting, kSizing, kGrid, kDone };
struct WalkProgress {
  WalkStage phase = WalkStage::kIdle;
  int pointsRecorded = 0;  // grid points written to measure.out in this run
  int pointCount = 0;      // n of the run (0 before its grid is built)
};

struct CalibrationWalkState {
  WalkRequest request;
  int referenceColumn = 60;  // set when the control thread starts, kept across runs
  WalkRun run;

  // Written by the control thread after each pass, read by any thread.
  std::atomic<WalkStage> shownPhase{WalkStage::kIdle};
  std::atomic<int> shownPoints{0};
  std::atomic<int> shownPointCount{0};
};

extern CalibrationWalkState calibrationWalk;

// Where the run stands, from any thread.
WalkProgress CalibrationWalkProgress();

// The main window's grid-point list.
void SetGridPointCount(int count);

// "Rotate": a run around (azimuth, elevation) degrees. Sets the request
// fields only, so a second Rotate during a run moves its start and keeps its step.
void RequestCalibrationWalk(double startAzimuth, double startElevation);

// Start of a control-thread run: creates and publishes the calibration model,
// clears the walk and sets referenceColumn to 60 - windowWidth / 2 of the
// published track (60 while nothing has been published).
void BeginCalibrationRun();

// One pass; returns at once unless a run is requested and not finished.
// record is the control thread's receive record, in which the head-control
// messages are built; driver is the open driver.
void CalibrationWalkStep(CANMessage& record, CANHWDriver& driver);

// Plugs the three functions above into the control thread; start-up calls it
// before the control thread starts.
void InstallCalibrationWalk();

// How many control-thread runs have begun. A request made before the run's
// BeginCalibrationRun is cleared by it, so a caller that starts the control
// thread and asks for a walk at once takes the count first and waits (up to
// timeoutMs) until it has grown; false when it did not.
unsigned CalibrationRunsBegun();
bool WaitForCalibrationRun(unsigned runsBefore, int timeoutMs);
