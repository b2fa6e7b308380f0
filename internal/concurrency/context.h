// Context: cancellation and deadlines for blocking work, passed down a call
// chain. A context ends when its cancel function runs, when its parent ends
// (with the parent's error), or when its clock reaches its deadline; it then
// reports `errors::ErrCanceled` or `errors::ErrDeadlineExceeded` and releases
// its done signal. Deadlines are noticed when someone looks: by `done()`,
// `err()` or a wait on the context (`onDone` in a select, which sleeps until
// the deadline), so an expired context with nobody watching costs nothing.
//
// Context is a handle; copies share one state. Thread safety: all operations
// may be called from any thread.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/signal.h"
#include "internal/errors/error.h"

namespace kandro::concurrency {

using CancelFunc = std::function<void()>;

class Context {
 public:
  // A context that never ends (the same as background()).
  Context();
  // A context that never ends.
  static Context background();

  // A child that also ends when `cancel` runs. Call `cancel` when the work is
  // over (it releases the child's link from its parent).
  static std::pair<Context, CancelFunc> withCancel(const Context& parent);
  // A child that also ends at `deadline` on `clock`.
  static std::pair<Context, CancelFunc> withDeadline(const Context& parent, TimePoint deadline,
                                                     Clock& clock = Clock::system());
  static std::pair<Context, CancelFunc> withTimeout(const Context& parent, Duration timeout,
                                                    Clock& clock = Clock::system());

  // True once the context has ended (checks the deadline).
  bool done() const;
  // Success while live; otherwise why it ended.
  Error err() const;
  // Released when the context ends through a cancel (its own or a parent's) or
  // when an expired deadline is noticed.
  const Signal& doneSignal() const;
  // The earliest deadline of this context and its parents, or kNoDeadline.
  TimePoint deadline() const;
  Clock& clock() const;

  struct State;

 private:
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace kandro::concurrency
