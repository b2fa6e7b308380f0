// The clock and timers of the app state: the current time, one-shot work
// after a delay and repeating work. The app uses `QtStateClock` (QTimer on the
// main thread); tests drive a manual clock so that the typing, presence and
// receipt timings run without waiting.
//
// A timer runs until its handle is destroyed or cancelled; destroying the
// handle from inside the timer's own work is allowed.
//
// Thread safety: main thread only, like the app state that uses it.
#pragma once

#include <functional>
#include <memory>

#include "app/store/value.h"

namespace kandro::state {

using store::Date;

class TimerHandle {
 public:
  virtual ~TimerHandle() = default;
  // Stops the timer; nothing more runs. Cancelling twice does nothing.
  virtual void cancel() = 0;
};

// Owning handle: destroying it cancels the timer.
using TimerPtr = std::unique_ptr<TimerHandle>;

class StateClock {
 public:
  virtual ~StateClock() = default;
  virtual Date now() const = 0;
  // Runs `work` once, `seconds` from now.
  virtual TimerPtr after(double seconds, std::function<void()> work) = 0;
  // Runs `work` every `seconds`, first `seconds` from now.
  virtual TimerPtr every(double seconds, std::function<void()> work) = 0;
};

// Wall-clock time and QTimer-based timers on the calling (main) thread.
class QtStateClock final : public StateClock {
 public:
  Date now() const override;
  TimerPtr after(double seconds, std::function<void()> work) override;
  TimerPtr every(double seconds, std::function<void()> work) override;
};

}  // namespace kandro::state
