#include "internal/concurrency/select.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <vector>

#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"

namespace kandro::concurrency {
namespace {

std::minstd_rand& rng() {
  thread_local std::minstd_rand gen(std::random_device{}());
  return gen;
}

// Tries the cases in a random order: the first one that completes wins, which
// picks uniformly among the cases that are ready.
int tryRandomOrder(std::initializer_list<Case> cases) {
  const size_t n = cases.size();
  std::array<int, 16> small;
  std::vector<int> large;
  int* order = small.data();
  if (n > small.size()) {
    large.resize(n);
    order = large.data();
  }
  std::iota(order, order + n, 0);
  std::shuffle(order, order + n, rng());
  const Case* base = cases.begin();
  for (size_t i = 0; i < n; ++i) {
    if (base[order[i]].tryNow()) return order[i];
  }
  return -1;
}

}  // namespace

int trySelect(std::initializer_list<Case> cases) { return tryRandomOrder(cases); }

int select(std::initializer_list<Case> cases, Clock& clock) {
  TimePoint deadline = kNoDeadline;
  for (const Case& c : cases) deadline = std::min(deadline, c.deadline);

  for (;;) {
    if (int i = tryRandomOrder(cases); i >= 0) return i;

    Waiter w;
    for (const Case& c : cases) {
      if (c.source) c.source->attach(&w);
    }
    // Check again now that a wake-up can no longer be missed.
    int picked = tryRandomOrder(cases);
    if (picked < 0) clock.sleepUntil(w, deadline);
    for (const Case& c : cases) {
      if (c.source) c.source->detach(&w);
    }
    if (picked >= 0) return picked;
  }
}

Case onSignal(const Signal& s) {
  return Case{[s] { return s.released(); }, &s.source(), kNoDeadline};
}

Case onDone(const Context& ctx) {
  return Case{[ctx] { return ctx.done(); }, &ctx.doneSignal().source(), ctx.deadline()};
}

Case after(Clock& clock, TimePoint deadline) {
  return Case{[&clock, deadline] { return clock.now() >= deadline; }, nullptr, deadline};
}

}  // namespace kandro::concurrency
