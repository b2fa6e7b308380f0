// A serial queue: one worker thread that runs submitted blocks one at a time,
// in submission order.
//
// `sync` waits until its block has run; calling it from a block already on the
// queue would wait on itself, so it refuses (returns false without running the
// block). `async` queues and returns at once. The destructor runs the blocks
// already queued and joins the worker.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace kandro::concurrency {

class SerialQueue {
 public:
  SerialQueue();
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  // Runs `block` on the queue and waits for it. False, and `block` not run,
  // when called from the queue itself.
  bool sync(const std::function<void()>& block);
  void async(std::function<void()> block);
  // Whether the calling thread is the queue's worker.
  bool isCurrent() const;

 private:
  void run();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> blocks_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace kandro::concurrency
