#include "app/CloseOnSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> wakeFd{-1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  const int fd = wakeFd.load();
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  if (fd >= 0 && ::write(fd, &byte, 1) < 0) {
  }
  errno = saved;
}

// The signals that close the window: a closed terminal (SIGHUP) too, as for the headless run.
constexpr int kClosing[] = {SIGINT, SIGTERM, SIGHUP};

// main keeps them blocked until the window takes them, so that one sent during
// start-up waits for it; whoever started us may have blocked them too. This
// thread at least takes them from now on.
void UnblockClosingSignals() {
  sigset_t closing;
  sigemptyset(&closing);
  for (const int signal : kClosing) sigaddset(&closing, signal);
  pthread_sigmask(SIG_UNBLOCK, &closing, nullptr);
}

}  // namespace

CloseOnSignals::CloseOnSignals(std::function<void()> close) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    UnblockClosingSignals();  // no pipe: the signals keep their default effect
    return;
  }
  readEnd_.Reset(ends[0]);
  writeEnd_.Reset(ends[1]);
  wakeFd = writeEnd_.Get();

  notifier_ = new QSocketNotifier(readEnd_.Get(), QSocketNotifier::Read);
  QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [fd = readEnd_.Get(), close = std::move(close)] {
    char bytes[16];
    while (::read(fd, bytes, sizeof bytes) > 0) {
    }
    close();
  });

  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kClosing) sigaction(signal, &action, nullptr);
  UnblockClosingSignals();
}

CloseOnSignals::~CloseOnSignals() {
  if (!notifier_) return;
  // The handler stays and only stops waking anyone: the window goes as the
  // process ends, and a stop signal repeated during that shutdown is absorbed
  // instead of killing the process halfway (the old default action would).
  wakeFd = -1;
  delete notifier_;
}
