// TaskGroup: the owner of background threads. Every task started through it
// is joined by `joinAll` or by the destructor, so no thread outlives the object
// that started it. A task that throws does not end the process: the exception
// goes to the fault handler (if any) and the task ends.
//
// Thread safety: `spawn` and `running` may be called from any thread, also
// from inside a task. `joinAll` must not be called from one of the group's own
// tasks. Tasks spawned while `joinAll` runs are joined too; once it has
// returned, the group refuses new tasks.
#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace kandro::concurrency {

class TaskGroup {
 public:
  // Receives the task's name and the exception text of a task that threw.
  using FaultHandler = std::function<void(std::string_view task, std::string_view what)>;

  explicit TaskGroup(FaultHandler onFault = nullptr);
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;
  ~TaskGroup();

  // Starts `fn` on a thread of its own. False when the group is joining.
  bool spawn(std::string name, std::function<void()> fn);

  // Waits for every task, including tasks that running tasks start meanwhile;
  // afterwards the group refuses new tasks.
  void joinAll();

  // Tasks started and not yet finished.
  size_t running() const;

 private:
  struct Task {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  void reapFinishedLocked();

  FaultHandler onFault_;
  mutable std::mutex mu_;
  std::list<Task> tasks_;  // guarded by mu_
  bool joining_ = false;   // guarded by mu_
};

}  // namespace kandro::concurrency
