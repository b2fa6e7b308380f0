// CallLegTable: the call streams this client takes part in, by wire stream id
// (the app's stream id XOR the client's salt), each with its room, its call
// and when it was first noted.
//
// Thread safety: every member may be called from any thread; mu_ is held only
// for one lookup or update, and walks work on a copy.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "sdk/client/calls/call_move.h"

namespace kandro::client {

class CallLegTable {
 public:
  // Stores the leg (room and call replaced); `since` of a stream already
  // held is kept.
  void note(uint32_t wire, const std::string& room, const std::string& callID,
            concurrency::TimePoint now);
  // Removes the stream's leg; false when there was none.
  bool take(uint32_t wire);
  bool has(uint32_t wire) const;
  std::vector<CallLeg> all() const;
  // The only leg; none with zero or several.
  std::optional<CallLeg> only() const;

 private:
  mutable std::mutex mu_;
  std::map<uint32_t, CallLeg> legs_;  // guarded by mu_
};

}  // namespace kandro::client
