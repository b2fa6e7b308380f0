// `CallLinks`: what the call model hands each of its parts (`CallSignalling`,
// `CallMedia`): the call's state to read, the one way to change it, the
// current client, the log, the flags signal of the screens, the clock and
// the one-shot work. A change through `assign` runs the model's observer
// afterwards (rings, ringback, history, the screens' state).
//
// Thread safety: main thread only, like the model; the model outlives its
// parts and everything named here.
#pragma once

#include <functional>

#include <QString>

#include "app/calls/call_client.h"
#include "app/calls/call_state.h"
#include "app/calls/one_shot_timers.h"
#include "app/state/state_clock.h"

namespace kandro::calls {

struct CallLinks {
  // The call's state as the model holds it.
  const CallState& state;
  // Sets the call's state; the model's observer runs afterwards.
  std::function<void(CallState)> assign;
  // The current client, or null when there is none or it is gone.
  std::function<CallClient*()> client;
  // One line of the model's log ("[Call] " is added).
  std::function<void(const QString&)> log;
  // A flag the screens show changed.
  std::function<void()> flagsChanged;
  state::StateClock& clock;
  OneShotTimers& timers;
};

}  // namespace kandro::calls
