/*
 * Shows a text directly on the GUI thread; a worker instead queues the box and waits on a
 * PendingBox, whose flags, guarded by its lock, settle whether the box opens and when the wait
 * ends.
 */
#include "calibration/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/QueuedCall.h"

namespace {

constexpr auto kGiveUpPoll = std::chrono::milliseconds(50);

void ShowBox(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok);
  box.exec();
}

// One box raised by a worker, shared by the worker and the queued call.
struct PendingBox {
  std::mutex lock;
  std::condition_variable dismissed;
  bool done = false;
  bool abandoned = false;
};

void ShowFromWorker(const QString& text, const std::function<bool()>& giveUp) {
  // Shared ownership keeps the flags alive for the queued call after a worker has given up and
  // returned.
  auto pending = std::make_shared<PendingBox>();
  QueueCall(qApp, [pending, text] {
    {
      std::lock_guard lock(pending->lock);
      if (pending->abandoned) return;
    }
    // The lock is free while the box is open, so the worker can keep polling giveUp.
    ShowBox(text);
    std::lock_guard lock(pending->lock);
    pending->done = true;
    pending->dismissed.notify_all();
  });
  std::unique_lock lock(pending->lock);
  while (!pending->done) {
    if (giveUp && giveUp()) {
      pending->abandoned = true;
      return;
    }
    pending->dismissed.wait_for(lock, kGiveUpPoll);
  }
}

}  // namespace

MessageSink MessageBoxSink(std::function<bool()> giveUp) {
  return [giveUp = std::move(giveUp)](const std::string& text) {
    const QString message = QString::fromStdString(text);
    // Waiting on the GUI thread would block the very loop that has to open the queued box.
    if (QThread::currentThread() == qApp->thread()) {
      ShowBox(message);
    } else {
      ShowFromWorker(message, giveUp);
    }
  };
}
