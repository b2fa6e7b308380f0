// CallDispatchQueue: runs callbacks one after another on a background task,
// in the order they were enqueued. At most one drainer runs per queue; a
// callback enqueued while it runs is picked up by the same drainer. A callback
// that throws is reported to the fault handler and the drain goes on.
//
// Thread safety: enqueue may be called from any thread, also from a callback
// of the same queue (it then runs after the current one).
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kandro::client {

class CallDispatchQueue {
 public:
  // Starts a task; false when the owner no longer accepts tasks.
  using Spawner = std::function<bool(std::string name, std::function<void()> work)>;
  using FaultHandler = std::function<void(std::string_view what)>;

  explicit CallDispatchQueue(Spawner spawn) : spawn_(std::move(spawn)) {}

  void enqueue(std::function<void()> work, FaultHandler onFault);
  // True while nothing is queued or running.
  bool idle();
  // Keeps `then` to run on the draining task once the queue has run dry,
  // after the queue last touches itself (so `then` may destroy the queue).
  // False, keeping nothing, when the queue is idle now. One kept at a time:
  // a later one replaces it.
  bool whenIdle(std::function<void()> then);

 private:
  void drain(FaultHandler onFault);

  Spawner spawn_;
  std::mutex mu_;
  std::deque<std::function<void()>> pending_;  // guarded by mu_
  bool running_ = false;                       // guarded by mu_
  std::function<void()> whenIdle_;             // guarded by mu_
};

}  // namespace kandro::client
