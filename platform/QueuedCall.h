#pragma once
// Runs a function on the thread of a Qt object, through that thread's event queue:
// how a worker hands something to the window.
#include <QMetaObject>
#include <QObject>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define ORBIVEX_TSAN_HANDOVER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORBIVEX_TSAN_HANDOVER 1
#endif
#endif
#ifdef ORBIVEX_TSAN_HANDOVER
#include <sanitizer/tsan_interface.h>
#endif

template <typename Function>
void QueueCall(QObject* target, Function function) {
#ifdef ORBIVEX_TSAN_HANDOVER
  // The queue's lock is inside Qt, which is not built with the thread sanitizer: tell it
  // that what the caller did before happens before the call.
  __tsan_release(target);
  QMetaObject::invokeMethod(
      target,
      [target, function = std::move(function)]() mutable {
        __tsan_acquire(target);
        function();
      },
      Qt::QueuedConnection);
#else
  QMetaObject::invokeMethod(target, std::move(function), Qt::QueuedConnection);
#endif
}
