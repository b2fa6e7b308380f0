// `OneShotTimers`: the call model's one-shot work on its clock (the holds of
// invites, the retries of a cancel's ending, the ring timeouts, the delayed
// ringing, the returns to idle and the hand-back of freed memory). Each work
// runs once when it is due; work still pending goes with the timers, so none
// outlives their owner.
//
// Thread safety: main thread only, like the clock it runs on.
#pragma once

#include <functional>
#include <list>

#include "app/state/state_clock.h"

namespace kandro::calls {

class OneShotTimers {
 public:
  // `clock` outlives the timers.
  explicit OneShotTimers(state::StateClock& clock) : clock_(clock) {}
  OneShotTimers(const OneShotTimers&) = delete;
  OneShotTimers& operator=(const OneShotTimers&) = delete;

  // Runs `work` once after `seconds`; `work` may schedule more.
  void after(double seconds, std::function<void()> work);

 private:
  state::StateClock& clock_;
  std::list<state::TimerPtr> pending_;
};

}  // namespace kandro::calls
