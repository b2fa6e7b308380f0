// Test clock: time stands still until `advance` moves it, and the timers due
// on the way run in order of their due time (then of their creation).
// Test-only; not part of the library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/state/state_clock.h"

namespace kandro::state::testing {

class ManualClock final : public StateClock {
 public:
  explicit ManualClock(Date start) : now_(start) {}

  Date now() const override { return now_; }
  TimerPtr after(double seconds, std::function<void()> work) override {
    return add(seconds, 0.0, std::move(work));
  }
  TimerPtr every(double seconds, std::function<void()> work) override {
    return add(seconds, seconds, std::move(work));
  }

  // Moves time forward by `seconds`, running every timer that falls due.
  void advance(double seconds) {
    const double target = store::secondsSince1970(now_) + seconds;
    for (;;) {
      std::shared_ptr<Entry> next;
      for (const auto& e : entries_) {
        if (!e->alive || e->due > target + 1e-9) continue;
        if (!next || e->due < next->due || (e->due == next->due && e->seq < next->seq)) next = e;
      }
      if (!next) break;
      now_ = store::dateFromSeconds(next->due);
      if (next->period > 0) {
        next->due += next->period;
      } else {
        next->alive = false;
      }
      auto work = next->work;  // the work may cancel or destroy its handle
      work();
    }
    now_ = store::dateFromSeconds(target);
    std::erase_if(entries_, [](const auto& e) { return !e->alive; });
  }

  std::size_t pendingTimers() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->alive; }));
  }

 private:
  struct Entry {
    double due = 0;
    std::uint64_t seq = 0;
    double period = 0;
    std::function<void()> work;
    bool alive = true;
  };
  class Handle final : public TimerHandle {
   public:
    explicit Handle(std::weak_ptr<Entry> e) : entry_(std::move(e)) {}
    ~Handle() override { cancel(); }
    void cancel() override {
      if (auto e = entry_.lock()) e->alive = false;
    }

   private:
    std::weak_ptr<Entry> entry_;
  };

  TimerPtr add(double delay, double period, std::function<void()> work) {
    auto e = std::make_shared<Entry>();
    e->due = store::secondsSince1970(now_) + delay;
    e->seq = nextSeq_++;
    e->period = period;
    e->work = std::move(work);
    entries_.push_back(e);
    return std::make_unique<Handle>(e);
  }

  Date now_;
  std::uint64_t nextSeq_ = 0;
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace kandro::state::testing
