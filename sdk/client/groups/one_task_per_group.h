// At most one background task per group at a time: a start while the
// group's task runs does nothing.
//
// Thread safety: start may be called from any thread; the set outlives the
// tasks it starts (its owner joins them first).
#pragma once

#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "sdk/client/core/call_dispatch_queue.h"

namespace kandro::client {

class OneTaskPerGroup {
 public:
  // Runs `work` on a task named `name` unless the group's task runs; false
  // when it did not start.
  bool start(const CallDispatchQueue::Spawner& spawn, std::string name, const std::string& group,
             std::function<void()> work) {
    {
      std::lock_guard lk(mu_);
      if (!running_.insert(group).second) return false;
    }
    const bool started = spawn(std::move(name), [this, group, work = std::move(work)] {
      struct Done {
        OneTaskPerGroup& set;
        const std::string& group;
        ~Done() { set.end(group); }
      } done{*this, group};
      work();
    });
    if (!started) end(group);
    return started;
  }

 private:
  void end(const std::string& group) {
    std::lock_guard lk(mu_);
    running_.erase(group);
  }

  std::mutex mu_;
  std::set<std::string> running_;  // guarded by mu_
};

}  // namespace kandro::client
