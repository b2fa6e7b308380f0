// AuthRejection: a one-shot report that the service refused the access token
// for good. The first `fire` releases the signal (which the owning
// transport's WaitConnected watches) and starts the callback on a task of its
// own; later fires do nothing, and a callback installed after the first fire
// never runs.
//
// Thread safety: every operation may be called from any thread. The callback
// task is joined when the object is destroyed, so the callback must not destroy
// the object that owns this one.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>

#include "internal/concurrency/signal.h"
#include "internal/concurrency/task_group.h"

namespace kandro::transport {

class AuthRejection {
 public:
  // Installs the callback, replacing any earlier one.
  void setCallback(std::function<void()> cb);
  // Reports the final rejection; only the first call acts.
  void fire();
  const concurrency::Signal& signal() const { return ch_; }
  bool fired() const { return ch_.released(); }

 private:
  std::atomic<bool> once_{false};
  concurrency::Signal ch_;
  std::mutex mu_;
  std::function<void()> cb_;  // guarded by mu_
  concurrency::TaskGroup tasks_;
};

}  // namespace kandro::transport
