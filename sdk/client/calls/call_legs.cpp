#include "sdk/client/calls/call_legs.h"

namespace kandro::client {

void CallLegTable::note(uint32_t wire, const std::string& room, const std::string& callID,
                        concurrency::TimePoint now) {
  std::lock_guard lk(mu_);
  auto [it, added] = legs_.try_emplace(wire, CallLeg{wire, room, callID, now});
  if (!added) {
    it->second.roomID = room;
    it->second.callID = callID;
  }
}

bool CallLegTable::take(uint32_t wire) {
  std::lock_guard lk(mu_);
  return legs_.erase(wire) > 0;
}

bool CallLegTable::has(uint32_t wire) const {
  std::lock_guard lk(mu_);
  return legs_.contains(wire);
}

std::vector<CallLeg> CallLegTable::all() const {
  std::lock_guard lk(mu_);
  std::vector<CallLeg> out;
  out.reserve(legs_.size());
  for (const auto& [wire, leg] : legs_) out.push_back(leg);
  return out;
}

std::optional<CallLeg> CallLegTable::only() const {
  std::lock_guard lk(mu_);
  if (legs_.size() != 1) return std::nullopt;
  return legs_.begin()->second;
}

}  // namespace kandro::client
