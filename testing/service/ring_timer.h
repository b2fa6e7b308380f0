// RingTimer: the service's clock of ringing calls. Each call started here
// is handed to `expire` once it has rung for the ring limit; `expire` decides
// whether the call still rings and, if so, times it out on both sides.
//
// Thread safety: `start` may be called from any thread, also with the
// caller's own locks held: it takes only the timer's lock. `expire` runs on
// the timer's own thread with no lock of the timer held. The destructor
// returns once no `expire` runs any more.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace kandro::testing {

class RingTimer {
 public:
  using Clock = std::chrono::steady_clock;

  RingTimer(std::chrono::milliseconds limit, std::function<void(const std::string&)> expire);
  ~RingTimer();
  RingTimer(const RingTimer&) = delete;
  RingTimer& operator=(const RingTimer&) = delete;

  // The call `callID` starts to ring now.
  void start(const std::string& callID);

 private:
  void run();

  const std::chrono::milliseconds limit_;
  const std::function<void(const std::string&)> expire_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::multimap<Clock::time_point, std::string> due_;  // guarded by mu_
  bool stopping_ = false;                              // guarded by mu_
  std::thread thread_;
};

}  // namespace kandro::testing
