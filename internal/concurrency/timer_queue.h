// TimerQueue: one thread that runs short callbacks at their deadlines on a
// Clock, for one-shot timers that would otherwise each need a thread (retry
// timers, debounces, watchdogs).
//
// Callbacks run one at a time on the queue's thread, in deadline order; they
// must be short and must not call stop(). A callback scheduled for a time
// already passed runs as soon as the thread gets to it.
//
// Thread safety: schedule, cancel and stop may be called from any thread
// (schedule and cancel also from a callback).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/waiter.h"

namespace kandro::concurrency {

class TimerQueue {
 public:
  using TimerId = uint64_t;

  explicit TimerQueue(Clock& clock = Clock::system());
  ~TimerQueue();
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  // Runs `fn` once `delay` has passed. Returns 0 (and runs nothing) after stop.
  TimerId schedule(Duration delay, std::function<void()> fn);
  // Forgets a timer that has not fired; false when it already ran or is unknown.
  bool cancel(TimerId id);
  // Forgets every pending timer and joins the thread. Idempotent.
  void stop();

  size_t pending() const;

 private:
  void run();

  Clock& clock_;
  mutable std::mutex mu_;
  // Ordered by (deadline, id) so equal deadlines keep their scheduling order.
  std::map<std::pair<TimePoint, TimerId>, std::function<void()>> timers_;
  std::map<TimerId, TimePoint> deadlines_;
  TimerId nextId_ = 0;
  bool stopped_ = false;
  WaitSource changed_;
  std::thread thread_;
};

}  // namespace kandro::concurrency
