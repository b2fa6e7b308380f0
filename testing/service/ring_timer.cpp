#include "testing/service/ring_timer.h"

#include <utility>

namespace kandro::testing {

RingTimer::RingTimer(std::chrono::milliseconds limit,
                     std::function<void(const std::string&)> expire)
    : limit_(limit), expire_(std::move(expire)), thread_([this] { run(); }) {}

RingTimer::~RingTimer() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void RingTimer::start(const std::string& callID) {
  {
    std::lock_guard lk(mu_);
    due_.emplace(Clock::now() + limit_, callID);
  }
  changed_.notify_all();
}

void RingTimer::run() {
  std::unique_lock lk(mu_);
  while (!stopping_) {
    if (due_.empty()) {
      changed_.wait(lk);
      continue;
    }
    const auto first = due_.begin();
    if (Clock::now() < first->first) {
      changed_.wait_until(lk, first->first);
      continue;
    }
    const std::string callID = first->second;
    due_.erase(first);
    lk.unlock();
    expire_(callID);
    lk.lock();
  }
}

}  // namespace kandro::testing
