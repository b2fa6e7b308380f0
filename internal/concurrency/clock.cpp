#include "internal/concurrency/clock.h"

#include <algorithm>

namespace kandro::concurrency {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }

  int64_t unixNanos() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  bool sleepUntil(Waiter& w, TimePoint deadline) override {
    std::unique_lock lk(w.mu);
    auto woken = [&] { return w.notified; };
    if (deadline == kNoDeadline) {
      w.cv.wait(lk, woken);
      return true;
    }
    return w.cv.wait_until(lk, deadline, woken);
  }
};

}  // namespace

TimePoint Clock::deadlineAfter(Duration d) const {
  TimePoint n = now();
  if (d <= Duration::zero()) return n;
  if (kNoDeadline - n <= d) return kNoDeadline;
  return n + d;
}

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

ManualClock::ManualClock()
    : now_(TimePoint() + std::chrono::hours(1)),
      unixBase_(int64_t{1'700'000'000} * 1'000'000'000),
      start_(now_) {}

TimePoint ManualClock::now() const {
  std::lock_guard lk(mu_);
  return now_;
}

int64_t ManualClock::unixNanos() const {
  std::lock_guard lk(mu_);
  return unixBase_ + std::chrono::duration_cast<std::chrono::nanoseconds>(now_ - start_).count();
}

bool ManualClock::sleepUntil(Waiter& w, TimePoint deadline) {
  {
    std::lock_guard lk(mu_);
    if (now_ >= deadline) return false;
    sleepers_.push_back({&w, deadline});
  }
  sleepersChanged_.notify_all();
  bool notified;
  {
    std::unique_lock lk(w.mu);
    w.cv.wait(lk, [&] { return w.notified || w.expired; });
    notified = w.notified;
  }
  {
    std::lock_guard lk(mu_);
    std::erase_if(sleepers_, [&](const Sleeper& s) { return s.waiter == &w; });
  }
  sleepersChanged_.notify_all();
  return notified;
}

void ManualClock::advance(Duration d) {
  std::lock_guard lk(mu_);
  now_ += d;
  for (const Sleeper& s : sleepers_) {
    if (s.deadline <= now_) s.waiter->expire();
  }
}

size_t ManualClock::sleepers() const {
  std::lock_guard lk(mu_);
  return sleepers_.size();
}

bool ManualClock::waitForSleepers(size_t n, std::chrono::milliseconds realTimeout) {
  std::unique_lock lk(mu_);
  return sleepersChanged_.wait_for(lk, realTimeout, [&] { return sleepers_.size() >= n; });
}

bool ManualClock::waitForSleeperUntil(TimePoint deadline, std::chrono::milliseconds realTimeout) {
  std::unique_lock lk(mu_);
  return sleepersChanged_.wait_for(lk, realTimeout, [&] {
    return std::any_of(sleepers_.begin(), sleepers_.end(),
                       [&](const Sleeper& s) { return s.deadline == deadline; });
  });
}

}  // namespace kandro::concurrency
