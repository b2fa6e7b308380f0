// OrderedCalls: the group callback queue. Group results, group messages and
// group key notices reach the app in the order they were added, never two at
// once and never on the receiving task: one runner task, started on demand
// under the name of the call that caused it, runs the calls one after
// another and ends when it finds the queue empty. A call that throws is
// logged as "panic in a group handler" and the next one runs. After stop the
// queue takes nothing more and forgets what was pending.
//
// Thread safety: add and stop may be called from any thread, also from a
// call of the same queue (an added call then runs after the current one).
// Calls never run under the queue's lock.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "internal/logger/logger.h"
#include "sdk/client/core/call_dispatch_queue.h"

namespace kandro::client {

class OrderedCalls {
 public:
  OrderedCalls(CallDispatchQueue::Spawner spawn, std::shared_ptr<logger::Logger> logger)
      : spawn_(std::move(spawn)), logger_(std::move(logger)) {}
  OrderedCalls(const OrderedCalls&) = delete;
  OrderedCalls& operator=(const OrderedCalls&) = delete;

  // Queues `fn` under `name` (the runner task's name and the fault log's
  // "handler"); dropped silently once stopped.
  void add(const std::string& name, std::function<void()> fn);
  // Closes the queue for good; a call that is running finishes.
  void stop();

 private:
  struct Call {
    std::string name;
    std::function<void()> fn;
  };
  void run();
  void runOne(const Call& call);

  CallDispatchQueue::Spawner spawn_;
  std::shared_ptr<logger::Logger> logger_;
  std::mutex mu_;
  std::deque<Call> queue_;  // guarded by mu_
  bool running_ = false;    // guarded by mu_
  bool closed_ = false;     // guarded by mu_
};

}  // namespace kandro::client
