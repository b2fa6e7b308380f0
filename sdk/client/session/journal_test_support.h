// Test helper: a client's events (or log lines) in arrival order, with waits
// on them.
//
// Thread-safety: every member may be called from any thread. Declare it before
// the client whose hooks fill it, so it outlives the client's tasks.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kandro::client::testutil {

class Journal {
 public:
  void add(std::string e) {
    std::lock_guard lk(mu_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  // Waits up to 30 s until `e` was added at least `n` times.
  bool waitFor(const std::string& e, size_t n = 1) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(30), [&] { return countLocked(e) >= n; });
  }
  size_t count(const std::string& e) {
    std::lock_guard lk(mu_);
    return countLocked(e);
  }
  std::vector<std::string> all() {
    std::lock_guard lk(mu_);
    return events_;
  }

 private:
  size_t countLocked(const std::string& e) const {
    return static_cast<size_t>(std::count(events_.begin(), events_.end(), e));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

}  // namespace kandro::client::testutil
