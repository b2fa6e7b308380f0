#include "app/chat/shared/reload_throttle.h"

namespace kandro::chat {

ReloadThrottle::ReloadThrottle(state::StateClock& clock, double intervalSeconds,
                               std::function<void()> reload)
    : clock_(clock), interval_(intervalSeconds), reload_(std::move(reload)) {}

void ReloadThrottle::notice() {
  if (timer_) return;
  const double now = store::secondsSince1970(clock_.now());
  const double wait = last_ ? *last_ + interval_ - now : 0.0;
  if (wait <= 0) {
    fire();
    return;
  }
  timer_ = clock_.after(wait, [this] {
    // The handle is released before the reload, which may notice again.
    state::TimerPtr done = std::move(timer_);
    fire();
  });
}

void ReloadThrottle::reloaded() { last_ = store::secondsSince1970(clock_.now()); }

void ReloadThrottle::fire() {
  reloaded();
  reload_();
}

}  // namespace kandro::chat
