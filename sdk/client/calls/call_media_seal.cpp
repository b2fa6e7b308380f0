// Call media: sealing each outgoing unit with the call's own cipher, opening
// incoming units with the peer's cipher (each sequence once), refusing clear
// media where a call is encrypted, holding units that came before their key,
// and the security state of each call.
#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {

Result<SealedUnit> CallCrypto::seal(uint32_t ownWire, bool video, uint16_t ftype, uint32_t seq,
                                    uint32_t pts, std::span<const uint8_t> data) {
  std::lock_guard lk(mu_);
  auto it = byWire_.find(ownWire);
  if (it == byWire_.end()) {
    if (auto e = ended_.find(ownWire); e != ended_.end()) return ErrCallNoStreamKey;
    return SealedUnit{{data.begin(), data.end()}, false};
  }
  SealedCall& call = *it->second;
  // The nonce holds the stream and the sequence: a sequence that does not
  // move forward (a repeat, or one that wrapped past 2^32) would seal two
  // units under one nonce, so that stream stops sealing instead.
  auto& last = call.lastSeq[video ? 1 : 0];
  if (last && seq <= *last) return ErrCallSeqRepeats;
  SealedUnit out;
  out.bytes.reserve(data.size() + 16);
  if (Status s = call.own->Seal(out.bytes, video, ftype, seq, pts, data); !s.ok()) return s;
  last = seq;
  ++call.sealed;
  out.sealed = true;
  return out;
}

bool CallCrypto::sealing(uint32_t ownWire) {
  std::lock_guard lk(mu_);
  return byWire_.count(ownWire) != 0 || ended_.count(ownWire) != 0;
}

bool CallCrypto::waitsForPeerKeyLocked() const {
  for (const auto& [id, call] : calls_) {
    if (call->peerWire.empty()) return true;
  }
  return false;
}

bool CallCrypto::refusesClear(uint32_t stream) {
  std::lock_guard lk(mu_);
  const bool refuse = sealedStreams_.count(stream) != 0 || waitsForPeerKeyLocked();
  if (refuse) {
    if (auto it = byPeer_.find(stream); it != byPeer_.end()) ++it->second->refused;
  }
  return refuse;
}

bool CallCrypto::expectsSealed(uint32_t stream) {
  std::lock_guard lk(mu_);
  return sealedStreams_.count(stream) != 0 || waitsForPeerKeyLocked();
}

void CallCrypto::expectSealed(uint32_t stream) {
  std::lock_guard lk(mu_);
  sealedStreams_.insert(stream);
}

bool CallCrypto::openUnitLocked(SealedCall* call, PeerStream& peer, MediaUnit& unit) {
  // A sequence opened before, or too old to tell, is refused unopened; only
  // a unit that authenticates takes its sequence, so a forged one cannot
  // shut the real one out or move the window.
  MediaReplayWindow& opened = peer.opened[unit.video ? 1 : 0];
  std::vector<uint8_t> plain;
  if (opened.accepts(unit.seq)) {
    plain.reserve(unit.data.size());
    if (peer.cipher->Open(plain, unit.video, unit.ftype, unit.seq, unit.pts, unit.data).ok()) {
      opened.mark(unit.seq);
      if (call != nullptr) ++call->opened;
      unit.data = std::move(plain);
      return true;
    }
  }
  if (call != nullptr) ++call->refused;
  return false;
}

std::vector<MediaUnit> CallCrypto::open(MediaUnit unit) {
  std::vector<MediaUnit> out;
  std::lock_guard lk(mu_);
  auto p = peers_.find(unit.stream);
  if (p == peers_.end()) {
    holdLocked(std::move(unit));
    return out;
  }
  PeerStream& peer = p->second;
  SealedCall* call = nullptr;
  if (auto c = byPeer_.find(unit.stream); c != byPeer_.end()) call = c->second.get();

  auto keep = waiting_.begin();
  for (auto& held : waiting_) {
    if (held.stream != unit.stream) {
      if (&*keep != &held) *keep = std::move(held);
      ++keep;
      continue;
    }
    waitBytes_ -= held.data.size();
    if (unit.at - held.at > kHeldMediaAge) {
      if (call != nullptr) ++call->expired;
      continue;
    }
    if (openUnitLocked(call, peer, held)) out.push_back(std::move(held));
  }
  waiting_.erase(keep, waiting_.end());
  if (openUnitLocked(call, peer, unit)) out.push_back(std::move(unit));
  return out;
}

void CallCrypto::holdLocked(MediaUnit unit) {
  size_t drop = 0;
  while (drop < waiting_.size() && (waitBytes_ + unit.data.size() > kMaxHeldMediaBytes ||
                                    unit.at - waiting_[drop].at > kHeldMediaAge)) {
    waitBytes_ -= waiting_[drop].data.size();
    ++unkeyed_;
    ++drop;
  }
  waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<ptrdiff_t>(drop));
  if (unit.data.size() > kMaxHeldMediaBytes) {
    ++unkeyed_;
    return;
  }
  // The unit owns its data (the receive buffer is recycled by the caller).
  waitBytes_ += unit.data.size();
  waiting_.push_back(std::move(unit));
}

CallEndSummary CallCrypto::endStream(uint32_t ownWire) {
  std::lock_guard lk(mu_);
  auto it = byWire_.find(ownWire);
  if (it == byWire_.end()) return {};
  const CallPtr call = it->second;
  dropLocked(call);
  return {true, call->sealed, call->opened, call->refused, call->expired, call->unkeyed};
}

std::string CallCrypto::securityLocked(const std::string& callID) const {
  auto it = calls_.find(callID);
  if (it == calls_.end()) return std::string(kCallClear);
  return std::string(it->second->peerWire.empty() ? kCallPending : kCallEncrypted);
}

std::string CallCrypto::security() {
  std::lock_guard lk(mu_);
  return securityLocked(last_);
}

std::string CallCrypto::securityOf(const std::string& callID) {
  std::lock_guard lk(mu_);
  return securityLocked(callID);
}

std::map<std::string, std::string> CallCrypto::securities() {
  std::lock_guard lk(mu_);
  std::map<std::string, std::string> out;
  for (const auto& [id, call] : calls_) out[id] = securityLocked(id);
  return out;
}

size_t CallCrypto::waitingUnits() {
  std::lock_guard lk(mu_);
  return waiting_.size();
}

size_t CallCrypto::waitingBytes() {
  std::lock_guard lk(mu_);
  return waitBytes_;
}

uint64_t CallCrypto::unkeyedCount() {
  std::lock_guard lk(mu_);
  return unkeyed_;
}

}  // namespace kandro::client
