#include "sdk/client/core/call_dispatch_queue.h"

#include <exception>

namespace kandro::client {

void CallDispatchQueue::enqueue(std::function<void()> work, FaultHandler onFault) {
  {
    std::lock_guard lk(mu_);
    pending_.push_back(std::move(work));
    if (running_) return;
    running_ = true;
  }
  if (!spawn_("dispatch queue", [this, onFault] { drain(onFault); })) {
    std::lock_guard lk(mu_);
    running_ = false;
    pending_.clear();
  }
}

bool CallDispatchQueue::idle() {
  std::lock_guard lk(mu_);
  return !running_ && pending_.empty();
}

bool CallDispatchQueue::whenIdle(std::function<void()> then) {
  std::lock_guard lk(mu_);
  if (!running_ && pending_.empty()) return false;
  whenIdle_ = std::move(then);
  return true;
}

void CallDispatchQueue::drain(FaultHandler onFault) {
  for (;;) {
    std::function<void()> next;
    {
      std::unique_lock lk(mu_);
      if (pending_.empty()) {
        running_ = false;
        std::function<void()> then = std::move(whenIdle_);
        whenIdle_ = nullptr;
        lk.unlock();
        // The queue may be gone once this returns: nothing of it is read.
        if (then) then();
        return;
      }
      next = std::move(pending_.front());
      pending_.pop_front();
    }
    try {
      next();
    } catch (const std::exception& e) {
      if (onFault) onFault(e.what());
    } catch (...) {
      if (onFault) onFault("unknown exception");
    }
  }
}

}  // namespace kandro::client
