// Time for the SDK's waits and timers, behind one interface so that tests can
// drive time by hand.
//
// `Clock::system()` is the real steady clock. `ManualClock` only moves when a
// test calls `advance`; a thread sleeping on it wakes when time passes its
// deadline, and `waitForSleepers` lets a test wait (in real time) until the
// threads it expects are asleep before it moves time, so tests never sleep.
//
// Thread safety: both clocks may be used from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

#include "internal/concurrency/waiter.h"

namespace kandro::concurrency {

using Duration = std::chrono::nanoseconds;
using TimePoint = std::chrono::steady_clock::time_point;

// A deadline that never comes.
inline constexpr TimePoint kNoDeadline = TimePoint::max();

class Clock {
 public:
  virtual ~Clock() = default;

  // Monotonic time, for deadlines and intervals.
  virtual TimePoint now() const = 0;
  // Wall-clock time as Unix nanoseconds.
  virtual int64_t unixNanos() const = 0;

  // Blocks until `w` is notified or the clock reaches `deadline` (kNoDeadline:
  // no time limit). Returns true when woken by a notify.
  virtual bool sleepUntil(Waiter& w, TimePoint deadline) = 0;

  // Deadline `d` from now, saturating instead of overflowing.
  TimePoint deadlineAfter(Duration d) const;

  static Clock& system();
};

class ManualClock final : public Clock {
 public:
  ManualClock();

  TimePoint now() const override;
  int64_t unixNanos() const override;
  bool sleepUntil(Waiter& w, TimePoint deadline) override;

  // Moves time forward and wakes every sleeper whose deadline has come.
  void advance(Duration d);

  // Number of threads asleep on this clock right now.
  size_t sleepers() const;
  // Waits, in real time and at most `realTimeout`, until at least `n` threads
  // sleep on this clock. Returns false on timeout.
  bool waitForSleepers(size_t n, std::chrono::milliseconds realTimeout = std::chrono::seconds(10));
  // Waits, in real time, until a thread sleeps on this clock with exactly
  // `deadline` (a wait of a known length that started at a known time).
  bool waitForSleeperUntil(TimePoint deadline,
                           std::chrono::milliseconds realTimeout = std::chrono::seconds(10));

 private:
  struct Sleeper {
    Waiter* waiter;
    TimePoint deadline;
  };

  mutable std::mutex mu_;
  std::condition_variable sleepersChanged_;
  TimePoint now_;
  int64_t unixBase_;
  TimePoint start_;
  std::vector<Sleeper> sleepers_;
};

}  // namespace kandro::concurrency
