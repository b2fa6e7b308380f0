// SentMessageIDs: the ids of the messages this device sent in the last five
// minutes, so that the service's echo of one is recognised (once) and a
// message sent again under an id already used is marked as a retransmit.
// Every 256th id recorded sweeps out the expired ones.
//
// Thread safety: every member may be called from any thread; one mutex held
// only for a lookup, an update or a sweep.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "internal/concurrency/clock.h"

namespace kandro::client {

class SentMessageIDs {
 public:
  static constexpr auto kMemory = std::chrono::minutes(5);

  explicit SentMessageIDs(concurrency::Clock& clock) : clock_(clock) {}

  // True when the id was recorded (and not yet recognised as an echo).
  bool contains(const std::string& id);
  // Records the id as sent now; an empty id is ignored.
  void mark(const std::string& id);
  // True, once, when the id was recorded less than five minutes ago; forgets
  // it either way.
  bool takeOwn(const std::string& id);
  // True when the id was recorded less than five minutes ago; forgets
  // nothing (a group message's echo may come to several devices).
  bool sentRecently(const std::string& id);
  // Forgets the ids recorded more than five minutes ago.
  void sweep();

 private:
  concurrency::Clock& clock_;
  std::mutex mu_;
  std::map<std::string, concurrency::TimePoint> ids_;  // guarded by mu_
  std::atomic<uint32_t> marked_{0};
};

}  // namespace kandro::client
