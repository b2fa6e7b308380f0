// Wall time of one call, for benches that compare two ways of doing one job
// in the same run.
#pragma once

#include <chrono>
#include <cstddef>

namespace kandro::bench {

// Wall time of one call in milliseconds, repeated until `minMs` have passed.
template <typename F>
double msPerCall(F&& call, double minMs = 300) {
  using Clock = std::chrono::steady_clock;
  size_t calls = 0;
  const auto start = Clock::now();
  double elapsed = 0;
  do {
    call();
    ++calls;
    elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  } while (elapsed < minMs);
  return elapsed / static_cast<double>(calls);
}

}  // namespace kandro::bench
