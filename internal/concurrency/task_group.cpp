#include "internal/concurrency/task_group.h"

#include <exception>

namespace kandro::concurrency {

TaskGroup::TaskGroup(FaultHandler onFault) : onFault_(std::move(onFault)) {}

TaskGroup::~TaskGroup() { joinAll(); }

bool TaskGroup::spawn(std::string name, std::function<void()> fn) {
  std::lock_guard lk(mu_);
  if (joining_) return false;
  reapFinishedLocked();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread t([this, name = std::move(name), fn = std::move(fn), finished] {
    try {
      fn();
    } catch (const std::exception& e) {
      if (onFault_) onFault_(name, e.what());
    } catch (...) {
      if (onFault_) onFault_(name, "unknown exception");
    }
    finished->store(true, std::memory_order_release);
  });
  tasks_.push_back(Task{std::move(t), std::move(finished)});
  return true;
}

void TaskGroup::reapFinishedLocked() {
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->finished->load(std::memory_order_acquire)) {
      it->thread.join();
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
}

void TaskGroup::joinAll() {
  for (;;) {
    std::list<Task> batch;
    {
      std::lock_guard lk(mu_);
      if (tasks_.empty()) {
        joining_ = true;
        return;
      }
      batch.swap(tasks_);
    }
    // Tasks may spawn more tasks while we join this batch; loop until none are
    // left.
    for (Task& t : batch) t.thread.join();
  }
}

size_t TaskGroup::running() const {
  std::lock_guard lk(mu_);
  size_t n = 0;
  for (const Task& t : tasks_) n += t.finished->load(std::memory_order_acquire) ? 0 : 1;
  return n;
}

}  // namespace kandro::concurrency
