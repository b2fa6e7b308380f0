// A clock for tests that moves only when the test advances it.
//
// Thread safety: not synchronised; advance it only while no controller that
// uses it runs on another thread.
#pragma once

#include <chrono>

#include "pkg/stream/window_controller.h"

namespace kandro::stream {

class TestClock {
 public:
  // The function object to hand to a controller; it reads this clock, which
  // must outlive the controller.
  Clock fn() {
    return [this] { return now_; };
  }
  void advance(std::chrono::nanoseconds d) { now_ += d; }

 private:
  // Far from the epoch, so that no reading could pass for an unset time.
  TimePoint now_ = TimePoint(std::chrono::hours(1000));
};

}  // namespace kandro::stream
