#include "testing/service/routing_queue.h"

namespace kandro::testing {

RoutingQueue::RoutingQueue() : thread_([this] { run(); }) {}

RoutingQueue::~RoutingQueue() {
  {
    std::lock_guard lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void RoutingQueue::post(std::function<void()> job) {
  {
    std::lock_guard lk(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void RoutingQueue::run() {
  std::unique_lock lk(mu_);
  for (;;) {
    cv_.wait(lk, [this] { return stop_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lk.unlock();
    job();
    // The job's captures (a session it kept alive) go before the lock is
    // taken again.
    job = nullptr;
    lk.lock();
  }
}

}  // namespace kandro::testing
