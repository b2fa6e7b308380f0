// Waits until every block queued on a TimerQueue to run now has run: the
// owners of media queues use it to hand back only once their queued work is
// done (and tests use it in place of sleeping).
#pragma once

#include <future>

#include "internal/concurrency/timer_queue.h"

namespace kandro::media {

// Must not be called from the queue's own thread (it would wait on itself).
inline void drainQueue(concurrency::TimerQueue& queue) {
  std::promise<void> done;
  auto ready = done.get_future();
  if (queue.schedule(concurrency::Duration::zero(), [&done] { done.set_value(); }) == 0) return;
  ready.wait();
}

}  // namespace kandro::media
