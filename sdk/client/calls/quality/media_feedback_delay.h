// The delay half of the receiving side's feedback statistics: from the
// transit of the peer's audio (local arrival in Unix milliseconds minus the
// unit's PTS, so the clocks' offset cancels out in every difference) it
// gives each report the growth of the delay level since the last report and
// the standing delay above the resting level.
//
// The level is the lowest transit of the last two 250 ms windows; the rest
// is the lowest transit of the last two 30 s windows. A level that holds
// within 20 ms for 5 s becomes the new rest: a delay that stands still is a
// new base, not a queue.
//
// Thread safety: none; the feedback statistics guard it with their lock.
#pragma once

#include <cstdint>
#include <optional>

#include "internal/concurrency/clock.h"

namespace kandro::client {

struct DelayFigures {
  int32_t growthMs = 0;
  int32_t overMs = 0;
};

class FeedbackDelay {
 public:
  // One audio unit's transit, in ms.
  void noteTransit(double transit, concurrency::TimePoint now);
  // The figures of the interval now ending; nothing when no audio came in it.
  // Starts the next interval.
  std::optional<DelayFigures> take(concurrency::TimePoint now);

 private:
  // The lowest of a window; `seen` says whether it is set.
  struct Low {
    double ms = 0;
    bool seen = false;
    void add(double v) {
      ms = seen && ms < v ? ms : v;
      seen = true;
    }
  };

  Low transitMin_;  // of the report interval
  Low restCur_, restPrev_;
  std::optional<concurrency::TimePoint> restSince_;
  Low recentMin_, recentPrev_;
  std::optional<concurrency::TimePoint> recentSince_;
  Low lastRecent_;  // the level of the last report
  double plateauAt_ = 0;
  std::optional<concurrency::TimePoint> plateauSince_;
};

}  // namespace kandro::client
