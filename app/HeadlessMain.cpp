#include "app/HeadlessMain.h"

#include <signal.h>
#include <sys/signalfd.h>

#include "app/StartUp.h"
#include "head/Commands.h"
#include "platform/Event.h"
#include "platform/UniqueFd.h"
#include "video/FrameDisplay.h"

int RunHeadless() {
  // Blocked before any worker starts, so every thread inherits the mask and
  // only the descriptor below receives the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  UniqueFd signalFd(signalfd(-1, &signals, SFD_CLOEXEC));

  Event closeRequest;
  RegisterCloseHandler([&closeRequest] { closeRequest.Set(); });
  NoDisplay display;
  StartUp(&display);
  WaitEventOrFd(closeRequest, signalFd.Get(), -1);
  ShutDown();
  RegisterCloseHandler(nullptr);
  return 0;
}
