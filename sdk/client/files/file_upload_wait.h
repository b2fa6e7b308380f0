// The awake wait of an upload: a countdown of one-second ticks that runs out
// after max(1, ceil(timeout / 1 s)) ticks seen while waiting. Time spent away
// from the wait (sending, or a suspended process) counts as one tick at most,
// as a ticker that holds a single undelivered tick would.
//
// Thread safety: one attempt uses one wait from one thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/select.h"

namespace kandro::client {

class UploadWait {
 public:
  UploadWait(concurrency::Clock& clock, std::chrono::nanoseconds timeout)
      : clock_(clock),
        full_(std::max<int64_t>(1, (timeout.count() + 999'999'999) / 1'000'000'000)),
        left_(full_),
        next_(clock.now() + std::chrono::seconds(1)) {}

  // The case that completes at the next tick.
  concurrency::Case tick() { return concurrency::after(clock_, next_); }
  // Counts the tick that completed; true when the wait ran out.
  bool ticked() {
    next_ = clock_.now() + std::chrono::seconds(1);
    return --left_ <= 0;
  }
  // Restarts the countdown at its full count (an acknowledgement arrived).
  void restart() { left_ = full_; }

 private:
  concurrency::Clock& clock_;
  int64_t full_;
  int64_t left_;
  concurrency::TimePoint next_;
};

}  // namespace kandro::client
