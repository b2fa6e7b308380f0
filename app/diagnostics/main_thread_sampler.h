// `MainThreadSampler`: stack samples of one thread, taken from another.
//
// Made on the thread to be sampled (it records that thread and its stack
// bounds). `sample()` interrupts that thread with a signal; the handler, which
// runs on the sampled thread, stores the program counter and the return
// addresses found by walking the frame-pointer chain into a buffer allocated
// up front (30 samples of at most 128 addresses). The handler allocates
// nothing, takes no lock and calls nothing but an atomic store. `summary()`
// names the addresses with `dladdr` and empties the buffer.
//
// Frames of code built without frame pointers end the walk early; the
// innermost address is always there.
//
// Thread safety: `sample()` and `summary()` run on one thread (the stall
// meter's queue), never on the sampled thread. At most one sampler of the
// process samples at a time.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kandro::diagnostics {

class MainThreadSampler {
 public:
  static constexpr int kMaxSamples = 30;
  static constexpr int kMaxDepth = 128;
  static constexpr int kMaxOwnFrames = 40;

  // Captures the calling thread.
  MainThreadSampler();
  ~MainThreadSampler();
  MainThreadSampler(const MainThreadSampler&) = delete;
  MainThreadSampler& operator=(const MainThreadSampler&) = delete;

  // Takes one sample unless 30 are held; false when none was taken (full, or
  // the thread did not answer in time).
  bool sample();
  // "<n> samples, innermost in: <module> <count>, …; <exe> frames: <frame> x<count> | …",
  // or empty when no sample is held. Always empties the samples.
  std::string summary();
  int taken() const { return taken_; }

  // "<file name>+0x<offset>[ <symbol>]", or "0x<address>" when unknown.
  static std::string symbolize(std::uint64_t address);

  // Called by the signal handler only.
  void captureHere(void* ucontext);

 private:
  pid_t tid_;
  std::uint64_t stackLow_ = 0;
  std::uint64_t stackHigh_ = 0;
  std::unique_ptr<std::uint64_t[]> frames_;
  std::array<int, kMaxSamples> depths_{};
  int taken_ = 0;
  std::atomic<bool> captured_{false};
};

}  // namespace kandro::diagnostics
