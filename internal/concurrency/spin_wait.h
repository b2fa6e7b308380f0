// A short wait on the CPU before a thread goes to sleep.
//
// A hand-off whose next item is only microseconds away costs a wake-up (two
// context switches and, on a virtual machine, an interrupt between cores)
// when the taker sleeps; keeping it on the CPU for a few microseconds first
// lets a steady stream pass without any. The wait is bounded in time, so an
// idle taker still sleeps almost at once.
#pragma once

#include <chrono>

namespace kandro::concurrency {

// How long a taker waits on the CPU before it sleeps.
inline constexpr std::chrono::microseconds kSpinBeforeSleep{20};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Asks `ready` until it answers true or `limit` has passed; returns its last
// answer. `ready` must be cheap and must not block (an atomic load).
template <typename Ready>
bool spinUntil(Ready&& ready, std::chrono::nanoseconds limit = kSpinBeforeSleep) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + limit;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
      cpuRelax();
    }
    if (Clock::now() >= end) return ready();
  }
}

}  // namespace kandro::concurrency
