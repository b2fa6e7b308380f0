// The held direct messages: holding one, the flush that sends them again and
// the give-up of those held too long.
#include "sdk/client/keys/direct_send_hold.h"

#include <algorithm>

#include "sdk/client/keys/key_manager.h"

namespace kandro::client {

Status DirectSendHold::hold(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  const auto now = clock_.now();
  if (waiting_.size() >= kMaxHeldSends) return ErrTooManyHeldForKeys;
  waiting_.push_back(HeldSend{header, std::vector<uint8_t>(body.begin(), body.end())});
  heldSince_.try_emplace(header.MessageID, now);
  return okStatus();
}

bool DirectSendHold::behind() const { return !waiting_.empty() && !flushing_; }

bool DirectSendHold::empty() const { return waiting_.empty(); }

size_t DirectSendHold::size() const { return waiting_.size(); }

std::vector<std::string> DirectSendHold::targets() const {
  std::vector<std::string> users;
  for (const auto& w : waiting_) {
    const std::string& u = w.header.TargetID;
    if (std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
  }
  return users;
}

std::vector<HeldSend> DirectSendHold::takeWaiting() {
  flushing_ = true;
  return std::exchange(waiting_, {});
}

size_t DirectSendHold::settleFlushed(const std::vector<HeldSend>& taken) {
  const auto now = clock_.now();
  for (const auto& t : taken) {
    const bool again = std::any_of(waiting_.begin(), waiting_.end(), [&](const HeldSend& w) {
      return w.header.MessageID == t.header.MessageID;
    });
    if (!again) {
      heldSince_.erase(t.header.MessageID);
    } else if (auto it = heldSince_.find(t.header.MessageID); it != heldSince_.end()) {
      it->second = now;
    }
  }
  return waiting_.size();
}

void DirectSendHold::endFlush() { flushing_ = false; }

std::vector<std::string> DirectSendHold::waitingIDs() const {
  std::vector<std::string> ids;
  for (const auto& w : waiting_) ids.push_back(w.header.MessageID);
  return ids;
}

std::vector<DirectSendHold::GivenUp> DirectSendHold::giveUp() {
  const auto now = clock_.now();
  std::vector<GivenUp> out;
  if (flushing_) return out;
  std::vector<HeldSend> kept;
  for (auto& w : waiting_) {
    auto since = heldSince_.find(w.header.MessageID);
    if (since == heldSince_.end() || now - since->second < kHeldSendLimit) {
      kept.push_back(std::move(w));
      continue;
    }
    out.push_back(GivenUp{w.header.MessageID, w.header.TargetID, now - since->second});
    heldSince_.erase(since);
  }
  waiting_ = std::move(kept);
  return out;
}

}  // namespace kandro::client
