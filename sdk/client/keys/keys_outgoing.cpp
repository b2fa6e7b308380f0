// Outgoing direct messages: whether a message leaves sealed (by the direct
// sealing, to the devices the directory's side decides here), unsealed, held
// or not at all, and the key packets the sealing made sent. What the
// directory makes of the held ones is its Holds' (keys_holds.cpp).
#include <algorithm>

#include <nlohmann/json.hpp>

#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"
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

Result<SendPlan> ForSealing::planSend(const frame::MessageHeader& header,
                                      std::span<const uint8_t> body, bool helloSeen,
                                      bool serverE2EE, KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  SendPlan out;
  // A held message joins the waiting list under the lock of the decision,
  // before the asks it waits on go out: an answer (or a hello, or the own
  // record) that comes at once then finds it there and lets it go.
  auto hold = [&](std::string_view reason) -> Result<SendPlan> {
    if (Status s = d.holds_.holdSend(header, body, reason); !s.ok()) return s;
    out.hold = true;
    return out;
  };
  if (!helloSeen) return hold("no server hello yet");
  if (d.state_ == kStateStarting) return hold("account record not read yet");
  if (d.holds_.sends().behind()) return hold("behind waiting messages");

  const std::string& peerId = header.TargetID;
  const bool toSelf = peerId == d.user_;
  if (!serverE2EE) {
    // A peer once seen with keys never gets clear text because the server
    // stopped announcing encryption.
    if (!toSelf && d.records_.peer(peerId)) return ErrServerWithoutE2EE;
    out.clear = true;
    return out;
  }
  const e2ee::Record* record = d.recordOf(peerId);
  if (!toSelf) {
    auto state = d.records_.peer(peerId);
    const auto now = d.clock_.now();
    const auto checked = d.records_.checkedAt(peerId);
    // A held message sealed again (after every answer) does not ask again
    // while its peer is being asked.
    if (!state && !checked) {
      if (!d.asking_.asks().askingFor(peerId)) d.asking_.peers({peerId}, 0, a);
      return hold("peer's record asked");
    }
    if (!state) {
      if (now - *checked > kRecheckPeerAfter && !d.asking_.asks().askingFor(peerId)) {
        d.asking_.peers({peerId}, 0, a);
      }
      out.clear = true;
      return out;
    }
    if (!state->record) return ErrPeerKeysGone;
    if (!checked || now - *checked > kRecheckPeerAfter) {
      d.records_.checked(peerId, now);
      if (!d.asking_.asks().askingFor(peerId)) d.asking_.peers({peerId}, 0, a);
    }
  }
  if (d.state_ != kStateReady || !d.own_ || !record) return ErrNoAccountKey;

  auto add = [&](const e2ee::Record& r) {
    for (const auto& dev : r.Devices) {
      if (r.User == d.user_ && dev.ID == d.id_.Device) continue;
      if (!out.names.insert(deviceName(r.User, dev.ID)).second) continue;
      out.recipients.push_back(e2ee::Recipient{r.User, dev.ID, dev.KEM});
    }
  };
  add(*record);
  add(*d.own_);
  return out;
}

}  // namespace kandro::client
