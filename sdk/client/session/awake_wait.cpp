#include "sdk/client/session/awake_wait.h"

#include <algorithm>

namespace kandro::client {

namespace {

int64_t stepsIn(concurrency::Duration d) {
  const int64_t step = std::chrono::nanoseconds(kAwakeWaitStep).count();
  if (d.count() <= 0) return 1;
  return std::max<int64_t>(1, (d.count() + step - 1) / step);
}

}  // namespace

AwakeWait::AwakeWait(concurrency::Duration d, concurrency::Clock& clock)
    : clock_(clock), total_(stepsIn(d)), left_(total_), next_(clock.now() + kAwakeWaitStep) {}

concurrency::Case AwakeWait::tick() {
  return concurrency::after(clock_, stopped_ ? concurrency::kNoDeadline : next_);
}

bool AwakeWait::onTick() {
  if (left_ > 0) --left_;
  const auto now = clock_.now();
  next_ += kAwakeWaitStep;
  while (next_ <= now) next_ += kAwakeWaitStep;
  return left_ == 0;
}

AwakeWait newAwakeWait(concurrency::Duration d, concurrency::Clock& clock) {
  return AwakeWait(d, clock);
}

}  // namespace kandro::client
