#include "app/HeadlessMain.h"

#include <signal.h>
#include <sys/signalfd.h>

#include <cstdio>

#include "app/StartUp.h"
#include "calibration/CalibrationWalk.h"
#include "head/Commands.h"
#include "head/ControlThread.h"
#include "platform/Event.h"
#include "platform/UniqueFd.h"
#include "video/FrameDisplay.h"

namespace {

// A request made before the control thread has cleared the walk would be lost.
constexpr int kControlStartLimitMs = 5000;

void StartWalk(const WalkOption& walk, unsigned runsBefore) {
  if (!WaitForCalibrationRun(runsBefore, kControlStartLimitMs)) {
    std::fprintf(stderr, "orbivex: the control thread did not start; no calibration walk\n");
    return;
  }
  SetGridPointCount(walk.points);
  RequestRotation(walk.azimuth, walk.elevation);
}

sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);  // a closed terminal ends the run as SIGTERM does
  return signals;
}

}  // namespace

sigset_t BlockStopSignals() {
  const sigset_t signals = StopSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &signals, &before);
  return before;
}

int RunHeadless(const WalkOption& walk, const std::string& parameterFile) {
  // Blocked before any worker starts (main blocks them first), so every
  // thread inherits the mask and only the descriptor below receives them.
  BlockStopSignals();
  const sigset_t signals = StopSignals();
  UniqueFd signalFd(signalfd(-1, &signals, SFD_CLOEXEC));

  Event closeRequest;
  RegisterCloseHandler([&closeRequest] { closeRequest.Set(); });
  NoDisplay display;
  const unsigned runsBefore = CalibrationRunsBegun();
  StartUp(&display, parameterFile);
  if (walk.wanted) StartWalk(walk, runsBefore);
  WaitEventOrFd(closeRequest, signalFd.Get(), -1);
  ShutDown();
  RegisterCloseHandler(nullptr);
  return 0;
}
