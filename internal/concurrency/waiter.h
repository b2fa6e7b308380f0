// The wake-up plumbing under every blocking wait of the concurrency kit.
//
// A `Waiter` is one blocked thread's mailbox: a wait registers it with every
// `WaitSource` it waits on (a queue, a signal, a context), re-checks its
// conditions and then sleeps until a source calls `notify` or its deadline
// passes. Registering before the re-check is what makes a wake-up between the
// check and the sleep impossible to lose.
//
// Thread safety: all operations may be called from any thread. A Waiter must
// be detached from every source before it is destroyed (the kit's waits do
// this on every exit).
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kandro::concurrency {

class Waiter {
 public:
  // Wakes the waiting thread; a notify before the sleep makes the sleep return
  // at once.
  void notify();

  // Used by clocks: wakes the sleeper because its deadline came.
  void expire();

  // Clears both flags before a new round of waiting.
  void reset();

  std::mutex mu;
  std::condition_variable cv;
  bool notified = false;  // guarded by mu
  bool expired = false;   // guarded by mu
};

class WaitSource {
 public:
  WaitSource() = default;
  WaitSource(const WaitSource&) = delete;
  WaitSource& operator=(const WaitSource&) = delete;

  void attach(Waiter* w);
  void detach(Waiter* w);

  // Notifies every attached waiter. Call after the state change is visible.
  void notifyAll();

 private:
  std::mutex mu_;
  std::vector<Waiter*> waiters_;
};

}  // namespace kandro::concurrency
