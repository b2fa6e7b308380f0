// The pause between two attempts to accept a link code, cut short when the
// attempts are stopped. The real one waits on a condition variable; tests
// hand in their own so that nothing sleeps.
//
// Thread safety: wait() on the attempts' thread, interrupt() from any
// thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kandro::encryption {

class LinkAcceptPause {
 public:
  virtual ~LinkAcceptPause() = default;
  // Waits `pause`; false when interrupted (before or during the wait).
  virtual bool wait(std::chrono::milliseconds pause) = 0;
  // Makes every wait from now on return false at once.
  virtual void interrupt() = 0;
};

class SteadyLinkAcceptPause final : public LinkAcceptPause {
 public:
  bool wait(std::chrono::milliseconds pause) override {
    std::unique_lock lk(mu_);
    return !cv_.wait_for(lk, pause, [this] { return interrupted_; });
  }
  void interrupt() override {
    {
      std::lock_guard lk(mu_);
      interrupted_ = true;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool interrupted_ = false;
};

}  // namespace kandro::encryption
