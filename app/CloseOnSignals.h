#pragma once
// SIGINT, SIGTERM and SIGHUP close the operator window as its close box does,
// so a logout, a closed terminal, a service stop or Ctrl-C runs the whole
// shutdown. main blocks them from its first line until this object takes
// them, so that one sent during start-up closes the window once it is up. The handler only
// writes a byte into a pipe (any thread may take the signal); the GUI thread
// watches the pipe and calls `close`. Once the object goes (the window closes
// as the process ends), the signals are absorbed: a repeated stop request
// does not cut the shutdown short.

#include <csignal>
#include <functional>

#include "platform/UniqueFd.h"

class QSocketNotifier;

class CloseOnSignals {
 public:
  // GUI thread, once its event loop can run.
  explicit CloseOnSignals(std::function<void()> close);
  ~CloseOnSignals();
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

 private:
  UniqueFd readEnd_;
  UniqueFd writeEnd_;
  QSocketNotifier* notifier_ = nullptr;
};
