// AwakeWait: a time limit counted in one-second ticks, for waits that should
// only use up time while the process is awake. The owner includes `tick()` in
// what it waits for and calls `onTick()` each time that case completes; when
// `onTick()` answers true the wait has expired. Ticks the owner does not take
// (the process was suspended, or the owner was busy) are not stored up: a late
// owner gets one tick at once and the next on the following whole step.
//
// Thread safety: none; one task owns a wait and uses it alone.
#pragma once

#include <chrono>
#include <cstdint>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/select.h"

namespace kandro::client {

inline constexpr std::chrono::seconds kAwakeWaitStep{1};

class AwakeWait {
 public:
  AwakeWait(concurrency::Duration d, concurrency::Clock& clock);

  // Ticks granted and ticks still to come.
  int64_t total() const { return total_; }
  int64_t left() const { return left_; }
  // Completes at the next tick; never after Stop.
  concurrency::Case tick();
  // Counts one taken tick; true when the wait has expired.
  bool onTick();
  // Stops the ticks.
  void Stop() { stopped_ = true; }

 private:
  concurrency::Clock& clock_;
  int64_t total_;
  int64_t left_;
  concurrency::TimePoint next_;
  bool stopped_ = false;
};

// A wait of `d` rounded up to whole steps, at least one.
AwakeWait newAwakeWait(concurrency::Duration d,
                       concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::client
