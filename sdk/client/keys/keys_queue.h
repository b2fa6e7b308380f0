// KeysQueue: the key manager's serial queue. Every step that reads or
// changes the state kept on it runs alone and in the order the steps came.
// A posted step (post) drains on one task at a time, started through the
// spawner; without one, or when it starts no task, the thread that posts to
// a free queue or frees it drains it. A synchronous step (Turn) waits for its turn off the
// queue and then runs on the calling thread, so that a step whose result the
// caller needs (a seal, a read of a record) makes no thread hop. A turn taken
// within a step of the same queue is part of that step and runs at once.
//
// Nothing may wait for the queue from within one of its steps (other than by
// a nested Turn): a step decides, and the slow or outward work it decides is
// carried out after it (KeysActions).
//
// Thread safety: post, Turn and onQueue may be used from any thread. A
// posted step that touches an owner that may be gone holds its own guard
// (a weak pointer); the queue's state outlives the owner until the last
// drain ends.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kandro::client {

class KeysQueue {
  struct State;

 public:
  // Starts `drain` on a task of its own; false when it starts none.
  using Spawner = std::function<bool(std::function<void()> drain)>;

  explicit KeysQueue(Spawner spawn = {});
  KeysQueue(const KeysQueue&) = delete;
  KeysQueue& operator=(const KeysQueue&) = delete;

  // One synchronous step: from construction to destruction the calling
  // thread has the queue to itself.
  class Turn {
   public:
    explicit Turn(const KeysQueue& queue);
    ~Turn();
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

   private:
    const void* const outer_;  // the step this one is nested in, if any
    State* const state_;       // null when nested in a step of the queue
  };

  // Runs `step` after every step posted or waiting before it.
  void post(std::function<void()> step);
  // True on a thread that runs one of this queue's steps now.
  bool onQueue() const;
  // Steps posted and callers waiting, not yet begun.
  size_t waiting() const;

 private:
  const std::shared_ptr<State> state_;
};

}  // namespace kandro::client
