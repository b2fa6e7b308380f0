#include "internal/concurrency/timer_queue.h"

namespace kandro::concurrency {

TimerQueue::TimerQueue(Clock& clock) : clock_(clock) {
  thread_ = std::thread([this] { run(); });
}

TimerQueue::~TimerQueue() { stop(); }

TimerQueue::TimerId TimerQueue::schedule(Duration delay, std::function<void()> fn) {
  TimerId id;
  {
    std::lock_guard lk(mu_);
    if (stopped_) return 0;
    id = ++nextId_;
    TimePoint deadline = clock_.deadlineAfter(delay);
    timers_.emplace(std::make_pair(deadline, id), std::move(fn));
    deadlines_.emplace(id, deadline);
  }
  changed_.notifyAll();
  return id;
}

bool TimerQueue::cancel(TimerId id) {
  std::lock_guard lk(mu_);
  auto it = deadlines_.find(id);
  if (it == deadlines_.end()) return false;
  timers_.erase({it->second, id});
  deadlines_.erase(it);
  return true;
}

void TimerQueue::stop() {
  {
    std::lock_guard lk(mu_);
    if (stopped_ && !thread_.joinable()) return;
    stopped_ = true;
    timers_.clear();
    deadlines_.clear();
  }
  changed_.notifyAll();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

size_t TimerQueue::pending() const {
  std::lock_guard lk(mu_);
  return timers_.size();
}

void TimerQueue::run() {
  for (;;) {
    std::function<void()> due;
    TimePoint next = kNoDeadline;
    Waiter w;
    changed_.attach(&w);
    {
      std::lock_guard lk(mu_);
      if (stopped_) {
        changed_.detach(&w);
        return;
      }
      if (!timers_.empty()) {
        auto first = timers_.begin();
        if (first->first.first <= clock_.now()) {
          due = std::move(first->second);
          deadlines_.erase(first->first.second);
          timers_.erase(first);
        } else {
          next = first->first.first;
        }
      }
    }
    if (!due) clock_.sleepUntil(w, next);
    changed_.detach(&w);
    if (due) due();
  }
}

}  // namespace kandro::concurrency
