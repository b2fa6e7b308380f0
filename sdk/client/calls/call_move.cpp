#include "sdk/client/calls/call_move.h"

#include <algorithm>

namespace kandro::client {

bool CallMove::noteCallDelay(int32_t delayOverMs, bool incoming, int64_t intervalMs) {
  auto& slow = incoming ? slowIn_ : slowOut_;
  if (delayOverMs < kSlowDelayOverMs) {
    slow.store(0);
    return false;
  }
  const auto add = static_cast<int32_t>(std::clamp<int64_t>(intervalMs, 1, kSlowForMs));
  const int32_t total = slow.fetch_add(add) + add;
  if (total < kSlowForMs || moving_.load() || movedAfterMs_.load() != 0 ||
      tries_.load() >= kMaxTries) {
    return false;
  }
  const int64_t last = lastTryMs_.load();
  if (last != 0 && nowMs() - last < kTrySpacingMs) return false;
  auto leg = env_.onlyLeg ? env_.onlyLeg() : std::nullopt;
  if (!leg || leg->callID.empty()) return false;
  if (env_.clock.now() - leg->since < kLeastCallAge) return false;
  if (!env_.ridesTCP || !env_.ridesTCP(leg->stream)) return false;
  bool idle = false;
  if (!moving_.compare_exchange_strong(idle, true)) return false;
  tries_.fetch_add(1);
  lastTryMs_.store(nowMs());
  env_.startMove(*leg);
  return true;
}

void CallMove::moved(const CallLeg& leg) {
  const auto age =
      std::chrono::duration_cast<std::chrono::milliseconds>(env_.clock.now() - leg.since).count();
  movedAfterMs_.store(std::max<int64_t>(1, age));
}

void CallMove::reset() {
  slowIn_.store(0);
  slowOut_.store(0);
  moving_.store(false);
  tries_.store(0);
  lastTryMs_.store(0);
  movedAfterMs_.store(0);
}

}  // namespace kandro::client
