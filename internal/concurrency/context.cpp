#include "internal/concurrency/context.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace kandro::concurrency {

struct Context::State : std::enable_shared_from_this<Context::State> {
  explicit State(Clock& c) : clock(&c) {}

  Clock* clock;
  TimePoint deadline = kNoDeadline;
  bool cancellable = false;
  Signal doneSignal;
  std::weak_ptr<State> parent;

  std::mutex mu;
  Error err;                                     // guarded by mu
  std::vector<std::shared_ptr<State>> children;  // guarded by mu

  // Ends this context and its children with `why`. Only the first call acts.
  void cancel(const Error& why) {
    std::vector<std::shared_ptr<State>> kids;
    {
      std::lock_guard lk(mu);
      if (err) return;
      err = why;
      kids.swap(children);
    }
    doneSignal.release();
    for (auto& k : kids) k->cancel(why);
  }

  void checkDeadline() {
    if (deadline != kNoDeadline && !doneSignal.released() && clock->now() >= deadline) {
      cancel(errors::ErrDeadlineExceeded);
    }
  }

  void removeChild(const State* child) {
    std::lock_guard lk(mu);
    std::erase_if(children, [&](const std::shared_ptr<State>& c) { return c.get() == child; });
  }
};

namespace {

std::shared_ptr<Context::State> makeChild(const std::shared_ptr<Context::State>& parent,
                                          Clock& clock, TimePoint deadline) {
  auto child = std::make_shared<Context::State>(clock);
  child->cancellable = true;
  child->deadline = std::min(deadline, parent->deadline);
  child->parent = parent;
  if (parent->cancellable) {
    parent->checkDeadline();
    std::unique_lock lk(parent->mu);
    if (parent->err) {
      Error why = parent->err;
      lk.unlock();
      child->cancel(why);
    } else {
      parent->children.push_back(child);
    }
  }
  return child;
}

CancelFunc cancelFor(const std::shared_ptr<Context::State>& state) {
  std::weak_ptr<Context::State> weak = state;
  return [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->cancel(errors::ErrCanceled);
    if (auto p = s->parent.lock()) p->removeChild(s.get());
  };
}

}  // namespace

namespace {
const std::shared_ptr<Context::State>& rootState() {
  static const std::shared_ptr<Context::State> root =
      std::make_shared<Context::State>(Clock::system());
  return root;
}
}  // namespace

Context::Context() : state_(rootState()) {}

Context Context::background() { return Context(rootState()); }

std::pair<Context, CancelFunc> Context::withCancel(const Context& parent) {
  auto child = makeChild(parent.state_, *parent.state_->clock, kNoDeadline);
  return {Context(child), cancelFor(child)};
}

std::pair<Context, CancelFunc> Context::withDeadline(const Context& parent, TimePoint deadline,
                                                     Clock& clock) {
  auto child = makeChild(parent.state_, clock, deadline);
  child->checkDeadline();
  return {Context(child), cancelFor(child)};
}

std::pair<Context, CancelFunc> Context::withTimeout(const Context& parent, Duration timeout,
                                                    Clock& clock) {
  return withDeadline(parent, clock.deadlineAfter(timeout), clock);
}

bool Context::done() const {
  state_->checkDeadline();
  return state_->doneSignal.released();
}

Error Context::err() const {
  state_->checkDeadline();
  std::lock_guard lk(state_->mu);
  return state_->err;
}

const Signal& Context::doneSignal() const { return state_->doneSignal; }

TimePoint Context::deadline() const { return state_->deadline; }

Clock& Context::clock() const { return *state_->clock; }

}  // namespace kandro::concurrency
