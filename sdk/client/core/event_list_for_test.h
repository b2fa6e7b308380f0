// Events that listeners raise on the client's background tasks, in arrival
// order, for tests.
//
// Declare the list before the client (or the fixture that owns it): a
// listener that runs late must still find the list alive, so that an
// unwanted callback fails the test instead of crashing it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace kandro::client::testsupport {

template <class T>
class EventListOf {
 public:
  void add(T e) {
    std::lock_guard lk(mu_);
    list_.push_back(std::move(e));
    cv_.notify_all();
  }

  std::vector<T> all() const {
    std::lock_guard lk(mu_);
    return list_;
  }

  // Waits (up to 20 s) for at least n events and returns all that came so
  // far. Says nothing about events that may still follow: use
  // exactlyAfterClose where something must not be delivered.
  std::vector<T> waitFor(size_t n) {
    std::unique_lock lk(mu_);
    EXPECT_TRUE(cv_.wait_for(lk, std::chrono::seconds(20), [&] { return list_.size() >= n; }))
        << "only " << list_.size() << " of " << n << " events";
    return list_;
  }

  // Waits for n events, then closes the client: once Close returns no task
  // of it can add to the list. Returns the whole list; any event beyond the
  // n fails the test.
  template <class Client>
  std::vector<T> exactlyAfterClose(size_t n, Client& client) {
    waitFor(n);
    (void)client.Close();
    std::vector<T> got = all();
    EXPECT_EQ(got.size(), n) << "events arrived beyond the expected ones";
    return got;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<T> list_;
};

using EventList = EventListOf<std::string>;

}  // namespace kandro::client::testsupport
