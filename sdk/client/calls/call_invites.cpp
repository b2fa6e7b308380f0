// Call invites: the held outgoing invites (waiting for the callee's keys or
// for the user's consent to a clear call), the incoming invites with the "e2e"
// flag each announced, and the invites this client sent.
#include "pkg/frame/json_document.h"
#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {

std::shared_ptr<HeldInvite> CallCrypto::holdInvite(const std::string& room) {
  auto inv = std::make_shared<HeldInvite>();
  std::lock_guard lk(mu_);
  held_[room] = inv;
  return inv;
}

bool CallCrypto::isHeld(const std::string& room, const std::shared_ptr<HeldInvite>& inv) {
  std::lock_guard lk(mu_);
  auto it = held_.find(room);
  return it != held_.end() && it->second == inv;
}

bool CallCrypto::release(const std::string& room, const std::shared_ptr<HeldInvite>& inv) {
  std::lock_guard lk(mu_);
  auto it = held_.find(room);
  if (it == held_.end() || it->second != inv) return false;
  held_.erase(it);
  return true;
}

void CallCrypto::awaitConsent(const std::shared_ptr<HeldInvite>& inv, const std::string& peer,
                              const std::string& kind) {
  std::lock_guard lk(mu_);
  inv->peer = peer;
  inv->kind = kind;
}

std::optional<std::pair<std::string, std::string>> CallCrypto::takeConsent(
    const std::string& room) {
  std::lock_guard lk(mu_);
  auto it = held_.find(room);
  if (it == held_.end() || it->second->peer.empty()) return std::nullopt;
  auto answer = std::make_pair(it->second->peer, it->second->kind);
  held_.erase(it);
  return answer;
}

bool CallCrypto::cancelHeld(const std::string& room) {
  std::shared_ptr<HeldInvite> inv;
  {
    std::lock_guard lk(mu_);
    auto it = held_.find(room);
    if (it == held_.end()) return false;
    inv = std::move(it->second);
    held_.erase(it);
  }
  inv->cancel.release();
  return true;
}

std::string CallCrypto::noteInvite(std::string_view payload) {
  // Decoded before the lock is taken.
  const auto doc = frame::parseJsonDocument(payload);
  if (!doc || !doc->is_object()) return {};
  const std::string callID = frame::jsonTextMember(*doc, "call_id");
  if (callID.empty()) return {};
  CallInvite inv;
  inv.caller = frame::jsonTextMember(*doc, "caller_id");
  const auto e2e = doc->find("e2e");
  inv.e2e = e2e != doc->end() && e2e->is_boolean() && e2e->get<bool>();
  inv.at = clock_.now();
  {
    std::lock_guard lk(mu_);
    if (invites_.count(callID) == 0) {
      keepAt(invites_, inv.at, kNotedCallAge, kMaxNotedCalls,
             [](const CallInvite& i) { return i.at; });
    }
    invites_[callID] = inv;
  }
  return inv.e2e ? inv.caller : std::string();
}

CallCrypto::InviteAnswer CallCrypto::inviteEncrypted(const std::string& callID) {
  std::lock_guard lk(mu_);
  auto it = invites_.find(callID);
  if (it == invites_.end()) return {};
  return {it->second.e2e, true};
}

std::optional<CallInvite> CallCrypto::takeInvite(const std::string& callID) {
  std::lock_guard lk(mu_);
  auto it = invites_.find(callID);
  if (it == invites_.end()) return std::nullopt;
  CallInvite inv = std::move(it->second);
  invites_.erase(it);
  return inv;
}

void CallCrypto::noteOutgoing(const std::string& room, const std::string& peer, bool e2e) {
  const auto now = clock_.now();
  std::lock_guard lk(mu_);
  if (outgoing_.count(room) == 0) {
    keepAt(outgoing_, now, kNotedCallAge, kMaxNotedCalls,
           [](const OutgoingCall& o) { return o.at; });
  }
  outgoing_[room] = OutgoingCall{peer, e2e, now};
}

std::optional<OutgoingCall> CallCrypto::takeOutgoing(const std::string& room) {
  std::lock_guard lk(mu_);
  auto it = outgoing_.find(room);
  if (it == outgoing_.end()) return std::nullopt;
  OutgoingCall o = std::move(it->second);
  outgoing_.erase(it);
  return o;
}

}  // namespace kandro::client
