#include "sdk/transport/session_gate.h"

#include "internal/concurrency/select.h"

namespace kandro::transport {

using concurrency::Signal;

void SessionGate::close() {
  std::lock_guard lk(mu_);
  if (!ch_ || openFlag_.load(std::memory_order_relaxed)) ch_.emplace();
  openFlag_.store(false, std::memory_order_release);
}

void SessionGate::open() {
  std::lock_guard lk(mu_);
  if (openFlag_.load(std::memory_order_relaxed)) return;
  if (!ch_) ch_.emplace();
  openFlag_.store(true, std::memory_order_release);
  ch_->release();
}

Signal SessionGate::opened() {
  std::lock_guard lk(mu_);
  if (!ch_) ch_.emplace();
  return *ch_;
}

SessionGate::WaitResult SessionGate::waitOpen(const concurrency::Context& ctx,
                                              concurrency::TimePoint deadline,
                                              concurrency::Clock& clock) {
  for (;;) {
    if (isOpen()) return WaitResult::Open;
    Signal sig = opened();
    int k = concurrency::select(
        {concurrency::onSignal(sig), concurrency::after(clock, deadline), concurrency::onDone(ctx)},
        clock);
    if (k == 1) return isOpen() ? WaitResult::Open : WaitResult::DeadlineReached;
    if (k == 2) return WaitResult::Cancelled;
  }
}

}  // namespace kandro::transport
