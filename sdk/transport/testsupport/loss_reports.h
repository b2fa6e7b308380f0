// The connection-lost reports of a transport for its tests: how many came,
// whether the transport still said it was connected at the first, and a wait
// for them in real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sdk/transport/transport.h"

namespace kandro::transport::testutil {

class LossReports {
 public:
  // Installs the handler on `t` (a transport with IsConnected and
  // OnConnectionLost).
  template <typename T>
  void watch(T& t) {
    t.OnConnectionLost([this, &t] {
      std::lock_guard lk(mu_);
      if (count_ == 0) connectedAtFirst_ = t.IsConnected();
      ++count_;
      cv_.notify_all();
    });
  }
  bool waitFor(int n, std::chrono::seconds limit = std::chrono::seconds(20)) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return count_ >= n; });
  }
  int count() {
    std::lock_guard lk(mu_);
    return count_;
  }
  bool connectedAtFirst() {
    std::lock_guard lk(mu_);
    return connectedAtFirst_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
  bool connectedAtFirst_ = false;
};

}  // namespace kandro::transport::testutil
