#include "sdk/transport/reconnect_kick.h"

#include "internal/concurrency/select.h"

namespace kandro::transport {

namespace {
constexpr int64_t kKickSpacingNanos = 1'000'000'000;
}

void ReconnectKick::fire() {
  int64_t now = clock_.unixNanos();
  int64_t last = last_.load(std::memory_order_acquire);
  if (now - last < kKickSpacingNanos) return;
  // Only one of several simultaneous callers wins the slot.
  if (!last_.compare_exchange_strong(last, now, std::memory_order_acq_rel)) return;
  (void)ch_.tryPush(Kick{});  // a pending kick already does the job
}

std::pair<bool, bool> ReconnectKick::wait(const concurrency::Context& ctx,
                                          concurrency::Duration delay) {
  std::optional<Kick> kick;
  int k = concurrency::select({concurrency::after(clock_, clock_.deadlineAfter(delay)),
                               ch_.recv(kick), concurrency::onDone(ctx)},
                              clock_);
  switch (k) {
    case 0:
      return {false, true};
    case 1:
      return {true, true};
    default:
      return {false, false};
  }
}

}  // namespace kandro::transport
