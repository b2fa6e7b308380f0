#include "app/calls/one_shot_timers.h"

#include <utility>

namespace kandro::calls {

void OneShotTimers::after(double seconds, std::function<void()> work) {
  auto slot = pending_.emplace(pending_.end());
  // The timer's handle lives in `pending_`: the work cannot run once the
  // timers are gone.
  *slot = clock_.after(seconds, [this, slot, work = std::move(work)] {
    // The handle goes first; the work may schedule more.
    state::TimerPtr done = std::move(*slot);
    pending_.erase(slot);
    work();
  });
}

}  // namespace kandro::calls
