// `ReloadThrottle`: turns a burst of change notices into at most one reload
// per interval. The first notice after a quiet interval reloads at once;
// later notices within the interval are folded into one reload at its end.
//
// Thread safety: main thread only, like the clock it runs on. The pending
// timer is cancelled when the throttle is destroyed.
#pragma once

#include <functional>
#include <optional>

#include "app/state/state_clock.h"

namespace kandro::chat {

class ReloadThrottle {
 public:
  ReloadThrottle(state::StateClock& clock, double intervalSeconds, std::function<void()> reload);

  void notice();
  // A reload done by other means (the screen coming into view): the next
  // notice waits out the interval from now.
  void reloaded();
  bool pending() const { return timer_ != nullptr; }

 private:
  void fire();

  state::StateClock& clock_;
  double interval_;
  std::function<void()> reload_;
  std::optional<double> last_;
  state::TimerPtr timer_;
};

}  // namespace kandro::chat
