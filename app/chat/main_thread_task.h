// The two hops of the view models' background work: a call queued on the main
// thread that is dropped when its owner is gone, and a blocking step on a pool
// whose result comes back that way.
//
// Thread safety: both may be called from any thread; `then` and `fn` run on
// the main thread.
#pragma once

#include <functional>

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace kandro::chat {

// Runs `fn` on the main thread in a later turn, unless `owner` is gone by then.
template <typename Owner>
void onMainThreadOf(const QPointer<Owner>& owner, std::function<void(Owner&)> fn) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [owner, fn = std::move(fn)] {
        if (owner) fn(*owner);
      },
      Qt::QueuedConnection);
}

// Runs `work` on `pool`; `then` receives its result on the main thread unless
// `owner` is gone by then.
template <typename Owner, typename R>
void runThenOnMainThread(QThreadPool& pool, Owner* owner, std::function<R()> work,
                         std::function<void(Owner&, R)> then) {
  QPointer<Owner> weak(owner);
  pool.start([weak, work = std::move(work), then = std::move(then)] {
    R result = work();
    onMainThreadOf<Owner>(weak, [then, result](Owner& o) { then(o, result); });
  });
}

}  // namespace kandro::chat
