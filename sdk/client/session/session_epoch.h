// SessionEpoch: the signal of the current session epoch. Waiters that belong
// to one connection (an upload waiting for acknowledgements, say) wait on it;
// a new session releases it and starts the next one.
//
// Thread safety: current and advance may be called from any thread; one
// mutex held only while the signal is read or replaced.
#pragma once

#include <mutex>

#include "internal/concurrency/signal.h"

namespace kandro::client {

class SessionEpoch {
 public:
  // The current epoch's signal; released when a new session begins.
  concurrency::Signal current() {
    std::lock_guard lk(mu_);
    return signal_;
  }
  // Ends the current epoch (waking its waiters) and starts the next one.
  void advance() {
    std::lock_guard lk(mu_);
    signal_.release();
    signal_ = concurrency::Signal();
  }

 private:
  std::mutex mu_;
  concurrency::Signal signal_;  // guarded by mu_
};

}  // namespace kandro::client
