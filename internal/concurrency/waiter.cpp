#include "internal/concurrency/waiter.h"

#include <algorithm>

namespace kandro::concurrency {

void Waiter::notify() {
  {
    std::lock_guard lk(mu);
    notified = true;
  }
  cv.notify_all();
}

void Waiter::expire() {
  {
    std::lock_guard lk(mu);
    expired = true;
  }
  cv.notify_all();
}

void Waiter::reset() {
  std::lock_guard lk(mu);
  notified = false;
  expired = false;
}

void WaitSource::attach(Waiter* w) {
  std::lock_guard lk(mu_);
  waiters_.push_back(w);
}

void WaitSource::detach(Waiter* w) {
  std::lock_guard lk(mu_);
  auto it = std::find(waiters_.begin(), waiters_.end(), w);
  if (it != waiters_.end()) {
    *it = waiters_.back();
    waiters_.pop_back();
  }
}

void WaitSource::notifyAll() {
  // Holding mu_ while notifying keeps a waiter from being detached (and
  // destroyed) in the middle of its notify.
  std::lock_guard lk(mu_);
  for (Waiter* w : waiters_) w->notify();
}

}  // namespace kandro::concurrency
