// One thread that runs a listener's routing work in the order it was posted,
// so that the listener's io thread goes on reading and acknowledging packets
// while a record is routed (a file chunk written, a reply built).
//
// Thread safety: post from any thread; the jobs run on the queue's thread,
// one at a time. The destructor runs what is queued, then joins.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kandro::testing {

class RoutingQueue {
 public:
  RoutingQueue();
  ~RoutingQueue();
  RoutingQueue(const RoutingQueue&) = delete;
  RoutingQueue& operator=(const RoutingQueue&) = delete;

  void post(std::function<void()> job);

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;  // guarded by mu_
  bool stop_ = false;                       // guarded by mu_
  std::thread thread_;
};

}  // namespace kandro::testing
