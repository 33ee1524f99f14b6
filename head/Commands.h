#pragma once
// The operator's commands, shared by the main window's buttons, the remote
// command source on the bus, the tracking thread and the calibration walk.
// A command only records a request in TrackerCommands under commandLock; the
// tracking step consumes the requests at the start of its next frame.
// commandLock and reportLock are never held together.

#include <cstdint>
#include <functional>
#include <mutex>

// Presses of grow (or shrink) the tracking step has not taken yet. The step
// takes one a frame, so two presses between two frames make two steps, not
// one. It reads as true while a press waits; the step's `= false` takes one
// press and `= true` adds one.
class PendingPresses {
 public:
  explicit operator bool() const { return count_ > 0; }
  PendingPresses& operator=(bool press) {
    if (!press) {
      count_ = count_ > 0 ? count_ - 1 : 0;
    } else if (count_ < kMostPending) {
      ++count_;
    }
    return *this;
  }
  int Count() const { return count_; }

 private:
  // More than the steps from the smallest window to the largest: presses beyond
  // them would only keep the window at its limit for longer.
  static constexpr int kMostPending = 4;
  int count_ = 0;
};

struct TrackerCommands {
  bool tracking = false;
  bool startRequest = false;
  bool stopRequest = false;
  bool targetRequest = false;
  int targetColumn = 0;
  int targetRow = 0;
  bool growLevel = false;
  bool shrinkLevel = false;
  PendingPresses growRequest;
  PendingPresses shrinkRequest;
  bool sizeRequest = false;  // one-shot: bring the window near requestedWidth x requestedHeight
  unsigned requestedWidth = 0;
  unsigned requestedHeight = 0;
  bool sizeLocked = false;
  int reportMode = 0;
  int cameraIndex = 0;
  double focalLength[2] = {0, 0};
  bool focalChanged = false;
  int columnRate = 0;
  int rowRate = 0;
  uint32_t rateTime = 0;
  double columnAccumulator = 0;
  double rowAccumulator = 0;
  uint32_t integrationTime = 0;
};

extern TrackerCommands commands;
extern std::mutex commandLock;
extern std::mutex reportLock;

void StartTracking();
void StopTracking();
void SetTargetPoint(int column, int row);
enum class WindowStep { kGrow, kShrink };
// The level of the grow or the shrink input (a bus bit, a held button): a
// rising level asks for one step that way and drops a pending step the other
// way; nothing is asked while the size is locked.
void WindowStepLevel(WindowStep step, bool on);
// The operator's dragged rectangle: the window as near this size as the
// tracker allows (suppressed, like grow and shrink, while the size is locked).
void SetWindowSize(unsigned width, unsigned height);
void LockWindowSize(bool on);
void SetReportMode(int mode);
void SetWindowRates(int columnRate, int rowRate);
void SelectCamera(int index);

// SetTargetPoint's point is given at this multiple of the tracker's frame pixels.
inline constexpr int kTargetPointScale = 2;

// Asks the application to close as if the operator had closed it. The shell
// registers how (the headless main loop, or the main window).
void RequestClose();
void RegisterCloseHandler(std::function<void()> handler);
