// Call keys: each encrypted call's own key and cipher, the peer keys adopted
// for it, the devices the own key was sealed to, and the keys that came before
// their call began.
#include <algorithm>

#include "pkg/e2ee/crypto_util.h"
#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {

std::string callKeyDeviceName(const CallKeyDevice& d) {
  std::string name(d.id.begin(), d.id.end());
  name.append(d.kem.begin(), d.kem.end());
  return name;
}

Result<CallCrypto::Begun> CallCrypto::begin(const std::string& callID, const std::string& peer,
                                            uint32_t ownWire) {
  e2ee::SecretBytes key(e2ee::kCallKeySize);
  if (Status s = e2ee::randomBytes(key.span()); !s.ok()) return s;
  auto cipher = e2ee::NewCallCipher(key.span(), ownWire);
  if (!cipher.ok()) return cipher.error();
  auto call = std::make_shared<SealedCall>();
  call->id = callID;
  call->peer = peer;
  call->own = std::make_shared<const e2ee::CallCipher>(std::move(*cipher));
  call->ownWire = ownWire;
  call->began = clock_.now();
  call->key = key;

  Begun out{key, false};
  std::lock_guard lk(mu_);
  if (auto it = calls_.find(callID); it != calls_.end()) dropLocked(it->second);
  while (calls_.size() >= kMaxSealedCalls) {
    auto earliest = std::min_element(
        calls_.begin(), calls_.end(),
        [](const auto& a, const auto& b) { return a.second->began < b.second->began; });
    dropLocked(earliest->second);
  }
  calls_[callID] = call;
  byWire_[ownWire] = call;
  last_ = callID;
  ended_.erase(ownWire);
  if (auto e = early_.find(callID); e != early_.end()) {
    // An early key from anyone but the call's peer is discarded.
    if (e->second.sender == peer) {
      adoptLocked(call, e->second.packet, e->second.key.span());
      out.earlyTaken = true;
    }
    early_.erase(e);
  }
  return out;
}

bool CallCrypto::has(const std::string& callID) {
  std::lock_guard lk(mu_);
  return calls_.count(callID) != 0;
}

std::optional<CallOwnKey> CallCrypto::ownKey(const std::string& callID) {
  std::lock_guard lk(mu_);
  auto it = calls_.find(callID);
  if (it == calls_.end()) return std::nullopt;
  return CallOwnKey{it->second->peer, it->second->ownWire, it->second->key};
}

std::vector<CallKeyDevice> CallCrypto::claimDevices(const std::string& callID,
                                                    const std::vector<CallKeyDevice>& devices) {
  std::vector<CallKeyDevice> fresh;
  std::lock_guard lk(mu_);
  auto it = calls_.find(callID);
  if (it == calls_.end()) return fresh;
  for (const auto& d : devices) {
    if (it->second->sealedTo.insert(callKeyDeviceName(d)).second) fresh.push_back(d);
  }
  return fresh;
}

void CallCrypto::unclaimDevices(const std::string& callID,
                                const std::vector<CallKeyDevice>& devices) {
  std::lock_guard lk(mu_);
  auto it = calls_.find(callID);
  if (it == calls_.end()) return;
  for (const auto& d : devices) it->second->sealedTo.erase(callKeyDeviceName(d));
}

std::vector<std::string> CallCrypto::callsWith(const std::string& peer) {
  std::vector<std::string> ids;
  std::lock_guard lk(mu_);
  for (const auto& [id, call] : calls_) {
    if (call->peer == peer) ids.push_back(id);
  }
  return ids;
}

bool CallCrypto::keyedBy(const std::string& callID, const std::string& sender) {
  std::lock_guard lk(mu_);
  auto it = calls_.find(callID);
  return it != calls_.end() && it->second->peer == sender && !it->second->peerWire.empty();
}

CallKeyTaken CallCrypto::takeKey(const std::string& sender, const e2ee::CallKeyPacket& packet,
                                 e2ee::SecretBytes key, size_t* kept) {
  const auto now = clock_.now();
  std::lock_guard lk(mu_);
  if (auto it = calls_.find(packet.Call); it != calls_.end()) {
    if (it->second->peer != sender) return CallKeyTaken::OtherPeer;
    adoptLocked(it->second, packet, key.span());
    return CallKeyTaken::Adopted;
  }
  if (kept != nullptr) *kept = early_.size();
  for (auto it = early_.begin(); it != early_.end();) {
    it = now - it->second.at > kEarlyCallKeyAge ? early_.erase(it) : std::next(it);
  }
  if (early_.count(packet.Call) == 0 && early_.size() >= kMaxEarlyCallKeys) {
    auto earliest =
        std::min_element(early_.begin(), early_.end(),
                         [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
    early_.erase(earliest);
  }
  early_[packet.Call] = EarlyCallKey{sender, packet, std::move(key), now};
  return CallKeyTaken::KeptEarly;
}

void CallCrypto::adoptLocked(const CallPtr& call, const e2ee::CallKeyPacket& packet,
                             std::span<const uint8_t> key) {
  auto cipher = e2ee::NewCallCipher(key, packet.Stream);
  if (!cipher.ok()) return;
  // The same key brought again (another packet of the peer, or a copy of an
  // old one) keeps what was opened under it: starting afresh would let every
  // unit of the stream be opened a second time. A new key starts a new
  // sequence space.
  PeerStream& peer = peers_[packet.Stream];
  if (!peer.cipher || !e2ee::constantTimeEqual(peer.key.span(), key)) {
    peer = PeerStream{
        std::make_shared<const e2ee::CallCipher>(std::move(*cipher)), e2ee::SecretBytes(key), {}};
  }
  byPeer_[packet.Stream] = call;
  sealedStreams_.insert(packet.Stream);
  call->peerWire.insert(packet.Stream);
}

void CallCrypto::dropLocked(CallPtr call) {
  calls_.erase(call->id);
  byWire_.erase(call->ownWire);
  if (ended_.size() >= kMaxEndedStreams) {
    auto earliest =
        std::min_element(ended_.begin(), ended_.end(),
                         [](const auto& a, const auto& b) { return a.second < b.second; });
    ended_.erase(earliest);
  }
  ended_[call->ownWire] = clock_.now();
  call->unkeyed += unkeyed_;
  unkeyed_ = 0;

  const bool none = calls_.empty();
  auto w = waiting_.begin();
  for (auto& u : waiting_) {
    const bool ours = call->peerWire.count(u.stream) != 0;
    if (ours || (none && byPeer_.count(u.stream) == 0)) {
      waitBytes_ -= u.data.size();
      ++call->unkeyed;
      continue;
    }
    if (&*w != &u) *w = std::move(u);
    ++w;
  }
  waiting_.erase(w, waiting_.end());

  for (uint32_t s : call->peerWire) {
    peers_.erase(s);
    byPeer_.erase(s);
    sealedStreams_.erase(s);
  }
  if (none) sealedStreams_.clear();
}

}  // namespace kandro::client
