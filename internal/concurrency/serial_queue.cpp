#include "internal/concurrency/serial_queue.h"

#include <future>

namespace kandro::concurrency {

SerialQueue::SerialQueue() : worker_([this] { run(); }) {}

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  worker_.join();
}

bool SerialQueue::sync(const std::function<void()>& block) {
  if (isCurrent()) {
    return false;
  }
  std::promise<void> done;
  auto finished = done.get_future();
  async([&] {
    block();
    done.set_value();
  });
  finished.wait();
  return true;
}

void SerialQueue::async(std::function<void()> block) {
  {
    std::lock_guard lock(mu_);
    blocks_.push_back(std::move(block));
  }
  cv_.notify_one();
}

bool SerialQueue::isCurrent() const { return std::this_thread::get_id() == worker_.get_id(); }

void SerialQueue::run() {
  for (;;) {
    std::function<void()> block;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !blocks_.empty(); });
      if (blocks_.empty()) {
        return;  // stopping, and everything queued has run
      }
      block = std::move(blocks_.front());
      blocks_.pop_front();
    }
    block();
  }
}

}  // namespace kandro::concurrency
