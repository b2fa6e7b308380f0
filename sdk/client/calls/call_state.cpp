#include "sdk/client/calls/call_state.h"

#include "pkg/frame/json_document.h"

namespace kandro::client {

void PendingAnswerTable::store(const std::string& callID, PendingAnswerInfo info) {
  std::lock_guard lk(mu_);
  answers_[callID] = std::move(info);
}

std::optional<PendingAnswerInfo> PendingAnswerTable::find(const std::string& callID) const {
  std::lock_guard lk(mu_);
  auto it = answers_.find(callID);
  if (it == answers_.end()) return std::nullopt;
  return it->second;
}

void PendingAnswerTable::erase(const std::string& callID) {
  if (callID.empty()) return;
  std::lock_guard lk(mu_);
  answers_.erase(callID);
}

bool CallDedupTable::seen(const std::string& callID, frame::FrameType type) {
  if (callID.empty()) return false;
  std::lock_guard lk(mu_);
  return !seen_[callID].insert(type).second;
}

void CallDedupTable::clear(const std::string& callID) {
  if (callID.empty()) return;
  std::lock_guard lk(mu_);
  seen_.erase(callID);
}

namespace {

std::string stringMember(std::string_view payload, const char* key) {
  const auto j = frame::parseJsonDocument(payload);
  return j ? frame::jsonTextMember(*j, key) : std::string();
}

}  // namespace

std::string extractCallID(std::string_view payload) { return stringMember(payload, "call_id"); }
std::string extractRoomID(std::string_view payload) { return stringMember(payload, "room_id"); }
std::string extractCancelReason(std::string_view payload) {
  return stringMember(payload, "reason");
}

}  // namespace kandro::client
