// SessionGate holds outgoing frames (all but HELLO and AUTH) until the service
// has answered the handshake of the current connection with ROUTE.
//
// The reader opens the gate on ROUTE; the transport closes it before it
// installs a new connection and when the current one is lost. Senders read the
// open flag without a lock and, while closed, wait on the signal that
// `opened` hands out (see waitOpen).
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <optional>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"

namespace kandro::transport {

class SessionGate {
 public:
  // Marks the session closed. On a gate that is already closed the signal is
  // kept, so senders already waiting keep waiting on it.
  void close();
  // Marks the session open and wakes every waiting sender. Opening twice is
  // harmless.
  void open();
  // The signal to wait on while the gate is closed (released once it opens).
  concurrency::Signal opened();
  bool isOpen() const { return openFlag_.load(std::memory_order_acquire); }

  enum class WaitResult { Open, DeadlineReached, Cancelled };
  // Waits until the gate is open, the deadline passes or `ctx` (the
  // transport's lifetime) ends. Re-reads the flag after every wake-up: the gate
  // may have closed again meanwhile, and a signal taken before a close may
  // already be released.
  WaitResult waitOpen(const concurrency::Context& ctx, concurrency::TimePoint deadline,
                      concurrency::Clock& clock = concurrency::Clock::system());

 private:
  std::mutex mu_;
  std::atomic<bool> openFlag_{false};
  std::optional<concurrency::Signal> ch_;  // guarded by mu_; released iff open
};

}  // namespace kandro::transport
