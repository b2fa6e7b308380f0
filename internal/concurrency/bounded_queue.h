// BoundedQueue: a fixed-capacity FIFO between threads, the kit's channel.
//
// Producers offer without blocking (`tryPush`), replace the oldest entry when
// full (`pushDropOldest`) or wait for room (`push`); consumers take without
// blocking (`tryPop`), wait (`pop`) or wait on several sources at once with
// `select` and the `recv`/`send` cases. After `close` every push fails and
// consumers drain what is left; a `recv` case on a closed, empty queue
// completes with no value so that a waiting consumer notices the end.
//
// Thread safety: any number of producers and consumers on any threads.
#pragma once

#include <cassert>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/concurrency/context.h"
#include "internal/concurrency/select.h"
#include "internal/concurrency/waiter.h"
#include "internal/errors/result.h"

namespace kandro::concurrency {

template <typename T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : slots_(capacity) { assert(capacity > 0); }
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  size_t capacity() const { return slots_.size(); }
  size_t size() const {
    std::lock_guard lk(mu_);
    return count_;
  }
  bool empty() const { return size() == 0; }
  bool closed() const {
    std::lock_guard lk(mu_);
    return closed_;
  }

  // Adds `v` when there is room; false (and `v` untouched) when full or closed.
  bool tryPush(T& v) {
    {
      std::lock_guard lk(mu_);
      if (closed_ || count_ == slots_.size()) return false;
      put(std::move(v));
    }
    readable_.notifyAll();
    return true;
  }
  bool tryPush(T&& v) { return tryPush(v); }

  // Adds `v`, dropping the oldest entry when full; returns the dropped entry.
  // On a closed queue nothing is added and `v` comes back. `depth`, when
  // given, receives the number of entries right after `v` went in (taken
  // under the lock, so a consumer that takes `v` at once cannot hide it).
  std::optional<T> pushDropOldest(T v, size_t* depth = nullptr) {
    std::optional<T> dropped;
    {
      std::lock_guard lk(mu_);
      if (closed_) return std::optional<T>(std::move(v));
      if (count_ == slots_.size()) dropped = take();
      put(std::move(v));
      if (depth) *depth = count_;
    }
    readable_.notifyAll();
    return dropped;
  }

  // Waits for room and adds `v`. Fails with the context's error or
  // errors::ErrClosed; `v` is then left with the caller.
  Status push(T& v, const Context& ctx) {
    bool sent = false;
    for (;;) {
      if (tryPush(v)) return Status();
      if (closed()) return errors::ErrClosed;
      if (Error e = ctx.err()) return e;
      Case room{[this, &v, &sent] { return sent = tryPush(v); }, &writable_, kNoDeadline};
      Case closing{[this] { return closed(); }, &writable_, kNoDeadline};
      select({room, onDone(ctx), closing}, ctx.clock());
      if (sent) return Status();
    }
  }
  Status push(T&& v, const Context& ctx) { return push(v, ctx); }

  // Takes the oldest entry, if any.
  std::optional<T> tryPop() {
    std::optional<T> out;
    {
      std::lock_guard lk(mu_);
      if (count_ == 0) return out;
      out = take();
    }
    writable_.notifyAll();
    return out;
  }

  // Waits for an entry. Fails with the context's error, or errors::ErrClosed
  // once the queue is closed and drained.
  Result<T> pop(const Context& ctx) {
    std::optional<T> out;
    for (;;) {
      if ((out = tryPop())) return std::move(*out);
      if (closed()) {
        // An entry pushed between the empty look above and the close is
        // still there: nothing can be pushed after the close, so one more
        // look drains it.
        if ((out = tryPop())) return std::move(*out);
        return errors::ErrClosed;
      }
      if (Error e = ctx.err()) return e;
      select({recv(out), onDone(ctx)}, ctx.clock());
      if (out) return std::move(*out);
    }
  }

  // Takes every entry in order.
  std::vector<T> drain() {
    std::vector<T> out;
    {
      std::lock_guard lk(mu_);
      out.reserve(count_);
      while (count_ > 0) out.push_back(take());
    }
    writable_.notifyAll();
    return out;
  }

  // Refuses further pushes and wakes every waiter. Entries already queued stay
  // for consumers.
  void close() {
    {
      std::lock_guard lk(mu_);
      closed_ = true;
    }
    readable_.notifyAll();
    writable_.notifyAll();
  }

  // A select case that takes the oldest entry into `out`. It also completes,
  // leaving `out` empty, when the queue is closed and drained.
  Case recv(std::optional<T>& out) {
    return Case{[this, &out] {
                  std::optional<T> v = tryPop();
                  if (v) {
                    out = std::move(v);
                    return true;
                  }
                  return closed() && empty();
                },
                &readable_, kNoDeadline};
  }

  // A select case that moves `v` into the queue when there is room.
  Case send(T& v) {
    return Case{[this, &v] { return tryPush(v); }, &writable_, kNoDeadline};
  }

 private:
  void put(T&& v) {
    slots_[(head_ + count_) % slots_.size()].emplace(std::move(v));
    ++count_;
  }
  T take() {
    T v = std::move(*slots_[head_]);
    slots_[head_].reset();
    head_ = (head_ + 1) % slots_.size();
    --count_;
    return v;
  }

  mutable std::mutex mu_;
  std::vector<std::optional<T>> slots_;  // ring buffer, guarded by mu_
  size_t head_ = 0;                      // guarded by mu_
  size_t count_ = 0;                     // guarded by mu_
  bool closed_ = false;                  // guarded by mu_
  WaitSource readable_;
  WaitSource writable_;
};

}  // namespace kandro::concurrency
