// A one-way link for tests on a manual clock: each item sent is dropped with
// a probability or delayed by a base delay plus a uniform jitter (which
// reorders items sent close together); items come out in arrival order. The
// same seed gives the same losses and delays.
//
// Thread safety: none; one test thread drives it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <random>
#include <utility>

#include "internal/concurrency/clock.h"

namespace kandro::client::testsupport {

struct LinkSettings {
  double loss = 0;  // 0 to 1
  concurrency::Duration delay{};
  concurrency::Duration jitter{};  // each item: delay - jitter to delay + jitter
};

template <typename T>
class LossyLink {
 public:
  LossyLink(LinkSettings s, uint32_t seed) : s_(s), rng_(seed) {}

  void send(concurrency::TimePoint now, T item) {
    ++sent_;
    if (std::bernoulli_distribution(s_.loss)(rng_)) return;
    const auto j = s_.jitter.count();
    const auto wobble = j == 0 ? 0 : std::uniform_int_distribution<int64_t>(-j, j)(rng_);
    queue_.emplace(std::pair{now + s_.delay + concurrency::Duration(wobble), order_++},
                   std::move(item));
  }

  std::optional<concurrency::TimePoint> nextArrival() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.begin()->first.first;
  }

  // The item that arrives first; call only when nextArrival() has come.
  T pop() {
    auto it = queue_.begin();
    T item = std::move(it->second);
    queue_.erase(it);
    return item;
  }

  uint64_t sent() const { return sent_; }

 private:
  LinkSettings s_;
  std::mt19937 rng_;
  uint64_t order_ = 0;
  uint64_t sent_ = 0;
  std::map<std::pair<concurrency::TimePoint, uint64_t>, T> queue_;
};

}  // namespace kandro::client::testsupport
