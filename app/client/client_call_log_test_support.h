// `FakeCallLog`: what a stand-in client was asked, one "name|arg|arg..." line
// per call in the order the calls came, from any thread. The stand-ins of the
// client's parts (client_*_test_support.h) all write to one. Test-only.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kandro::app::testing_support {

class FakeCallLog {
 public:
  std::vector<std::string> calls() {
    std::lock_guard lock(mu);
    return calls_;
  }
  bool called(const std::string& prefix) {
    for (const auto& c : calls()) {
      if (c.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  void record(std::string c) {
    std::lock_guard lock(mu);
    calls_.push_back(std::move(c));
  }
  // A call is recorded and its answer taken in one step under the lock: a
  // test that has seen a call may change the answers for the next ones, and
  // the call it saw keeps the answer it was given.
  template <typename Take>
  auto recordWith(std::string c, Take take) {
    std::lock_guard lock(mu);
    calls_.push_back(std::move(c));
    return take();
  }
  template <typename T>
  T recordAnswer(std::string c, const T& answer) {
    return recordWith(std::move(c), [&] { return answer; });
  }
  // The same for a call answered with a fresh event id (none while `eventId`
  // is unset).
  std::optional<std::string> recordEvent(std::string c) {
    return recordWith(std::move(c), [this]() -> std::optional<std::string> {
      if (!eventId) return std::nullopt;
      return *eventId + "-" + std::to_string(++events_);
    });
  }

  // Guards the log and what the stand-in's answers share with it.
  std::mutex mu;
  std::optional<std::string> eventId = std::string("event-1");

 private:
  std::vector<std::string> calls_;
  int events_ = 0;
};

}  // namespace kandro::app::testing_support
