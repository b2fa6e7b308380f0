// Signal: a one-shot broadcast. Any number of threads wait on it; the first
// release wakes them all, and every later wait returns at once. A released
// signal is never unreleased.
//
// Signal is a handle: copies share one state, so a signal can be handed to a
// waiter outside the lock that guards whoever replaces it. Thread safety: all
// operations may be called from any thread.
#pragma once

#include <atomic>
#include <memory>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/waiter.h"

namespace kandro::concurrency {

class Signal {
 public:
  Signal();

  // Releases the signal. True only for the call that released it.
  bool release() const;
  bool released() const { return state_->released.load(std::memory_order_acquire); }

  // Waits until released or the deadline passes; true when released.
  bool waitUntil(TimePoint deadline, Clock& clock = Clock::system()) const;
  void wait() const { (void)waitUntil(kNoDeadline); }

  WaitSource& source() const { return state_->source; }

  // Identity: two handles are equal when they share one state.
  friend bool operator==(const Signal& a, const Signal& b) { return a.state_ == b.state_; }

 private:
  struct State {
    std::atomic<bool> released{false};
    WaitSource source;
  };
  std::shared_ptr<State> state_;
};

}  // namespace kandro::concurrency
