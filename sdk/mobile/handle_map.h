// `HandleMap<T>`: a process-wide table from C-interface handle to shared
// value, with the handle counter and the text of the last failed creation
// under one mutex. Handles count from 1 and are never reused; values are
// shared so that a caller that looked one up keeps it alive while another
// thread removes its handle.
//
// Thread safety: every member may be called from any thread; the mutex is
// held only while the table, the counter or the error text changes hands
// (and while `add`'s `withLock` runs).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace kandro::mobile {

template <typename T>
class HandleMap {
 public:
  using Ptr = std::shared_ptr<T>;

  // Stores `value` under the next handle; `withLock` runs with the new
  // handle before the lock is released.
  unsigned long long add(Ptr value,
                         const std::function<void(unsigned long long)>& withLock = nullptr) {
    std::lock_guard lk(mu_);
    const unsigned long long h = next_++;
    entries_.emplace(h, std::move(value));
    if (withLock) withLock(h);
    return h;
  }

  // The value of `h`, or null for 0, a never-issued or a removed handle.
  Ptr find(unsigned long long h) const {
    std::lock_guard lk(mu_);
    auto it = entries_.find(h);
    return it == entries_.end() ? nullptr : it->second;
  }

  // Removes `h` and returns its value (null when absent).
  Ptr take(unsigned long long h) {
    std::lock_guard lk(mu_);
    auto it = entries_.find(h);
    if (it == entries_.end()) return nullptr;
    Ptr value = std::move(it->second);
    entries_.erase(it);
    return value;
  }

  void setError(std::string text) {
    std::lock_guard lk(mu_);
    lastError_ = std::move(text);
  }

  std::string error() const {
    std::lock_guard lk(mu_);
    return lastError_;
  }

 private:
  mutable std::mutex mu_;
  std::map<unsigned long long, Ptr> entries_;
  unsigned long long next_ = 1;
  std::string lastError_;
};

}  // namespace kandro::mobile
