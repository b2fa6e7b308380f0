// select: wait for the first of several events, like a select statement over
// channels. Each `Case` is something that can complete now or later: a value
// arriving in a queue, room in a queue, a signal, the end of a context, a
// deadline. When several cases can complete, one of them is picked uniformly at
// random, so no ready source starves another; callers that need an order (a
// high-priority queue first) try the preferred cases with `trySelect` first.
//
// Every case of one select must use the clock given to it (deadlines and
// context deadlines are measured on that clock).
//
// Thread safety: a select may run on any thread; the cases refer to shared,
// thread-safe sources.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/waiter.h"

namespace kandro::concurrency {

class Signal;
class Context;

struct Case {
  // Completes the case if it can complete now; true when it did.
  std::function<bool()> tryNow;
  // Notified when the case may have become able to complete; may be null.
  WaitSource* source = nullptr;
  // The case completes by itself at this time.
  TimePoint deadline = kNoDeadline;
};

// Blocks until one case completes; returns its index.
int select(std::initializer_list<Case> cases, Clock& clock = Clock::system());
// Completes one ready case (picked at random) and returns its index, or -1 when
// none can complete now.
int trySelect(std::initializer_list<Case> cases);

// Completes when the signal is released.
Case onSignal(const Signal& s);
// Completes when the context ends (its deadline included).
Case onDone(const Context& ctx);
// Completes when `clock` reaches `deadline`.
Case after(Clock& clock, TimePoint deadline);

}  // namespace kandro::concurrency
