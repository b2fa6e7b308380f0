#include "sdk/client/keys/keys_queue.h"

#include <utility>

namespace kandro::client {

namespace {
// The queue whose step this thread runs now, if any.
thread_local const void* tRunning = nullptr;
}  // namespace

struct KeysQueue::State : std::enable_shared_from_this<State> {
  // A synchronous caller waiting for its turn; it lives on the caller's
  // stack until it is let in.
  struct Caller {
    std::condition_variable letIn;
    bool in = false;
  };
  // A posted step, or (step empty) a waiting caller.
  struct Entry {
    std::function<void()> step;
    Caller* caller = nullptr;
  };

  explicit State(Spawner s) : spawn(std::move(s)) {}

  // mu held, busy: hands the queue to the next in line. True when that is a
  // posted step, which the caller then drains (startDrain) once mu is let go.
  bool handOn() {
    if (pending.empty()) {
      busy = false;
      return false;
    }
    Entry& next = pending.front();
    if (next.caller == nullptr) return true;
    next.caller->in = true;
    // Under mu: the caller may not leave (and take its condition with it)
    // before this returns.
    next.caller->letIn.notify_one();
    pending.pop_front();
    return false;
  }

  void startDrain() {
    if (!spawn || !spawn([self = shared_from_this()] { self->drain(); })) drain();
  }

  // Runs the posted steps at the front in order, until the queue is empty
  // or a waiting caller's turn has come.
  void drain() {
    const void* outer = tRunning;
    tRunning = this;
    for (;;) {
      std::function<void()> step;
      {
        std::lock_guard lk(mu);
        if (!handOn()) break;
        step = std::move(pending.front().step);
        pending.pop_front();
      }
      // A step is written not to throw; one that does is not let to stall
      // every step after it.
      try {
        step();
      } catch (...) {
      }
    }
    tRunning = outer;
  }

  const Spawner spawn;
  std::mutex mu;
  std::deque<Entry> pending;  // guarded by mu
  bool busy = false;          // guarded by mu: a step runs or is being handed on
};

KeysQueue::KeysQueue(Spawner spawn) : state_(std::make_shared<State>(std::move(spawn))) {}

KeysQueue::Turn::Turn(const KeysQueue& queue)
    : outer_(tRunning), state_(tRunning == queue.state_.get() ? nullptr : queue.state_.get()) {
  if (!state_) return;
  {
    std::unique_lock lk(state_->mu);
    if (state_->busy) {
      State::Caller me;
      state_->pending.push_back(State::Entry{{}, &me});
      me.letIn.wait(lk, [&] { return me.in; });
    } else {
      state_->busy = true;
    }
  }
  tRunning = state_;
}

KeysQueue::Turn::~Turn() {
  if (!state_) return;
  tRunning = outer_;
  bool drain = false;
  {
    std::lock_guard lk(state_->mu);
    drain = state_->handOn();
  }
  if (drain) state_->startDrain();
}

void KeysQueue::post(std::function<void()> step) {
  {
    std::lock_guard lk(state_->mu);
    state_->pending.push_back(State::Entry{std::move(step), nullptr});
    if (state_->busy) return;
    state_->busy = true;
  }
  state_->startDrain();
}

bool KeysQueue::onQueue() const { return tRunning == state_.get(); }

size_t KeysQueue::waiting() const {
  std::lock_guard lk(state_->mu);
  return state_->pending.size();
}

}  // namespace kandro::client
