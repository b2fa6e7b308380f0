// AnswerThrottle: the names of the keys this device handed to another
// device lately (a chain key for a key request, an epoch for an epoch
// request), so that one asked again within a second is not answered again.
// It remembers the last 4096 names; the oldest go first.
//
// Thread safety: none of its own; it belongs to the key directory and is
// reached only within the directory's steps on the key
// manager's queue (the direct sealing and the group
// epochs ask it through their sides).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <string>

#include "internal/concurrency/clock.h"

namespace kandro::client {

inline constexpr std::chrono::seconds kAnswerThrottle{1};
inline constexpr size_t kMaxAnswered = 4096;

class AnswerThrottle {
 public:
  explicit AnswerThrottle(concurrency::Clock& clock) : clock_(clock) {}
  AnswerThrottle(const AnswerThrottle&) = delete;
  AnswerThrottle& operator=(const AnswerThrottle&) = delete;

  // The name was answered less than kAnswerThrottle ago.
  bool recent(const std::string& name) const;
  // The name is answered now.
  void note(const std::string& name);

 private:
  concurrency::Clock& clock_;
  std::map<std::string, concurrency::TimePoint> answered_;
  std::deque<std::string> order_;  // oldest first
};

}  // namespace kandro::client
