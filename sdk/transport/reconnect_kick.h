// ReconnectKick lets something outside a reconnect loop cut the loop's backoff
// wait short (the network came back; the transport watcher wants a fresh
// attempt). At most one kick per second is accepted, whoever fires, and at most
// one kick is pending at a time.
//
// Thread safety: `fire` never blocks and may be called from any thread; one
// reconnect loop calls `wait`.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"

namespace kandro::transport {

class ReconnectKick {
 public:
  explicit ReconnectKick(concurrency::Clock& clock = concurrency::Clock::system())
      : clock_(clock), ch_(1) {}

  // Asks the reconnect loop to stop waiting. Ignored within one second of the
  // last accepted kick.
  void fire();

  // Waits out one backoff delay. Answers (kicked, proceed): (false, true) when
  // the delay passed, (true, true) on a kick, (false, false) when `ctx` ended.
  // Loops stop when proceed is false and restart their backoff at the minimum
  // when kicked is true.
  std::pair<bool, bool> wait(const concurrency::Context& ctx, concurrency::Duration delay);

  // Drops a pending kick, so that a kick from before an outage does not cut
  // the outage's first wait short.
  void discardPending() { (void)ch_.tryPop(); }

 private:
  struct Kick {};
  concurrency::Clock& clock_;
  concurrency::BoundedQueue<Kick> ch_;
  std::atomic<int64_t> last_{0};  // Unix nanoseconds of the last accepted kick
};

}  // namespace kandro::transport
