// Outgoing direct messages: whether a message leaves sealed (by the direct
// sealing, to the devices decided here), unsealed, held or not at all; the
// key packets the sealing made sent; and what the manager makes of the held
// ones (direct_send_hold.h keeps them).
#include <algorithm>

#include <nlohmann/json.hpp>

#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

Result<KeyManager::Sealed> DeviceKeyManager::e2eeSeal(frame::MessageHeader& header,
                                                      std::span<const uint8_t> body) {
  const bool hello = wiring_.helloSeen ? wiring_.helloSeen() : true;
  const bool e2ee = wiring_.serverE2EE ? wiring_.serverE2EE() : true;
  KeysActions a;
  auto out = sealing_.seal(header, body, hello, e2ee, a);
  run(std::move(a));
  if (!out.ok()) return out.error();
  if (out->hold) return Sealed{{}, true};
  for (const auto& packet : out->packets) {
    if (!wiring_.sendPlain) break;
    const auto* p = reinterpret_cast<const uint8_t*>(packet.data());
    if (Status s = wiring_.sendPlain(header.TargetID, "e2e_key", {p, packet.size()}); !s.ok()) {
      return s;
    }
  }
  // A device counts as served only once its packet went out: after a failed
  // send the next message hands it the key again.
  if (!out->served.empty()) sealing_.markServed(header.TargetID, out->keyID, out->served);
  return Sealed{std::move(out->body), false};
}

Result<SendPlan> DeviceKeyManager::planSend(const frame::MessageHeader& header,
                                            std::span<const uint8_t> body, bool helloSeen,
                                            bool serverE2EE, KeysActions& a) {
  std::lock_guard lk(mu_);
  SendPlan out;
  // A held message joins the waiting list under the lock of the decision,
  // before the asks it waits on go out: an answer (or a hello, or the own
  // record) that comes at once then finds it there and lets it go.
  auto hold = [&](std::string_view reason) -> Result<SendPlan> {
    if (Status s = holdSend(header, body, reason); !s.ok()) return s;
    out.hold = true;
    return out;
  };
  if (!helloSeen) return hold("no server hello yet");
  if (state_ == kStateStarting) return hold("account record not read yet");
  if (directSends_.behind()) return hold("behind waiting messages");

  const std::string& peerId = header.TargetID;
  const bool toSelf = peerId == user_;
  if (!serverE2EE) {
    // A peer once seen with keys never gets clear text because the server
    // stopped announcing encryption.
    if (!toSelf && peer(peerId)) return ErrServerWithoutE2EE;
    out.clear = true;
    return out;
  }
  const e2ee::Record* record = recordOf(peerId);
  if (!toSelf) {
    auto state = peer(peerId);
    const auto now = clock_.now();
    auto checked = checked_.find(peerId);
    // A held message sealed again (after every answer) does not ask again
    // while its peer is being asked.
    if (!state && checked == checked_.end()) {
      if (!directoryAsks_.askingFor(peerId)) askPeersTry({peerId}, 0, a);
      return hold("peer's record asked");
    }
    if (!state) {
      if (now - checked->second > kRecheckPeerAfter && !directoryAsks_.askingFor(peerId)) {
        askPeersTry({peerId}, 0, a);
      }
      out.clear = true;
      return out;
    }
    if (!state->record) return ErrPeerKeysGone;
    if (checked == checked_.end() || now - checked->second > kRecheckPeerAfter) {
      checked_[peerId] = now;
      if (!directoryAsks_.askingFor(peerId)) askPeersTry({peerId}, 0, a);
    }
  }
  if (state_ != kStateReady || !own_ || !record) return ErrNoAccountKey;

  auto add = [&](const e2ee::Record& r) {
    for (const auto& d : r.Devices) {
      if (r.User == user_ && d.ID == id_.Device) continue;
      if (!out.names.insert(deviceName(r.User, d.ID)).second) continue;
      out.recipients.push_back(e2ee::Recipient{r.User, d.ID, d.KEM});
    }
  };
  add(*record);
  add(*own_);
  return out;
}

// Called with mu_ held.
Status DeviceKeyManager::holdSend(const frame::MessageHeader& header, std::span<const uint8_t> body,
                                  std::string_view reason) {
  debug("e2ee send held",
        {log::str("reason", reason), log::str("message_id", header.MessageID),
         log::str("peer", header.TargetID), log::uinteger("waiting", directSends_.size())});
  if (Status s = directSends_.hold(header, body); !s.ok()) return s;
  armWatch();
  return okStatus();
}

void DeviceKeyManager::decidable(KeysActions& a) {
  if (wiring_.onDecidable && !directSends_.empty()) a.calls.push_back(wiring_.onDecidable);
}

std::vector<std::string> DeviceKeyManager::heldPeers() {
  std::vector<std::string> users;
  for (auto& u : directSends_.targets()) {
    if (u == user_ || peer(u)) continue;
    users.push_back(std::move(u));
  }
  return users;
}

void DeviceKeyManager::giveUpHeldSends(KeysActions& a) {
  std::vector<std::string> ids;
  for (const auto& g : directSends_.giveUp()) {
    debug("e2ee send given up",
          {log::str("message_id", g.messageID), log::str("peer", g.peer), log::str("state", state_),
           log::integer("held_ms",
                        std::chrono::duration_cast<std::chrono::milliseconds>(g.held).count())});
    ids.push_back(g.messageID);
  }
  if (!ids.empty() && wiring_.onHeldExpired) {
    a.calls.push_back([cb = wiring_.onHeldExpired, ids] { cb(ids); });
  }
}

}  // namespace kandro::client
