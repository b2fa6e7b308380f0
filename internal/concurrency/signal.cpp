#include "internal/concurrency/signal.h"

#include "internal/concurrency/select.h"

namespace kandro::concurrency {

Signal::Signal() : state_(std::make_shared<State>()) {}

bool Signal::release() const {
  bool expected = false;
  if (!state_->released.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
    return false;
  }
  state_->source.notifyAll();
  return true;
}

bool Signal::waitUntil(TimePoint deadline, Clock& clock) const {
  if (released()) return true;
  return select({onSignal(*this), after(clock, deadline)}, clock) == 0 || released();
}

}  // namespace kandro::concurrency
