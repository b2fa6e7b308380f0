// Epoch packets: sealing a group's card key and epochs to the member devices,
// taking the packets that arrive (only from members, the card key only from
// an owner or admin and never one the group had before), holding them until the sender's record or
// the group's members are known, and waiting for the records of members that had none.
#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "internal/concurrency/select.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

Result<DeviceKeyManager::EpochSeal> DeviceKeyManager::sealEpochTo(
    const std::string& groupID, const std::string& reason, std::span<const uint8_t> card,
    const std::vector<e2ee::EpochKey>& epochs, const std::vector<std::string>& memberIDs) {
  KeysActions a;
  EpochSeal out;
  {
    std::lock_guard lk(mu_);
    if (state_ != kStateReady || !sig_) return ErrNoAccountKey;
    // The card key held now, not the one the caller read: a revoked link
    // replaces it between an epoch's making (or a first attempt) and its
    // sealing, and a packet with the old key would hand the members the
    // revoked link's key back.
    const GroupKeys* held = group(groupID);
    if (held) card = held->Card.span();
    for (const auto& member : memberIDs) {
      const e2ee::Record* rec = recordOf(member);
      if (!rec) {
        out.missing.push_back(member);
        continue;
      }
      std::vector<e2ee::Recipient> to;
      for (const auto& d : rec->Devices) {
        if (member == user_ && d.ID == id_.Device) continue;
        to.push_back(e2ee::Recipient{member, d.ID, d.KEM});
      }
      if (to.empty()) continue;
      auto packets = e2ee::SealEpoch(user_, id_.Device, *sig_, groupID, reason, card, epochs, to);
      if (!packets.ok()) return packets.error();
      auto& entry = out.packets[member];
      for (const auto& p : *packets) entry.push_back(e2ee::toJsonText(p));
    }
    if (!out.missing.empty()) askPeersTry(out.missing, 0, a);
  }
  run(std::move(a));
  return out;
}

DeviceKeyManager::EpochTake DeviceKeyManager::takeEpoch(const frame::MessageHeader& header,
                                                        std::span<const uint8_t> body) {
  KeysActions a;
  EpochTake taken;
  {
    std::lock_guard lk(mu_);
    taken = takeEpochAt(header, body, clock_.now(), a);
  }
  run(std::move(a));
  return taken;
}

void DeviceKeyManager::retryEpochs(const std::string& group, KeysActions& a) {
  std::vector<HeldRequest> taken;
  std::vector<HeldRequest> kept;
  for (auto& p : packets_) {
    const bool mine = p.header.Kind == "e2e_epoch" && p.group == group;
    (mine ? taken : kept).push_back(std::move(p));
  }
  packets_ = std::move(kept);
  for (const auto& p : taken) takeEpochAt(p.header, p.body, p.at, a);
}

void DeviceKeyManager::retakeEpochs(const std::string& group) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    retryEpochs(group, a);
  }
  run(std::move(a));
}

void DeviceKeyManager::holdEpochPacket(const frame::MessageHeader& header,
                                       std::span<const uint8_t> body, const std::string& groupID,
                                       concurrency::TimePoint at) {
  if (packets_.size() >= kMaxHeldPackets) return;
  packets_.push_back(HeldRequest{header, {body.begin(), body.end()}, groupID, at});
}

DeviceKeyManager::EpochTake DeviceKeyManager::takeEpochAt(const frame::MessageHeader& header,
                                                          std::span<const uint8_t> body,
                                                          concurrency::TimePoint at,
                                                          KeysActions& a) {
  EpochTake out;
  auto packet = e2ee::fromJsonText<e2ee::EpochPacket>(textOf(body));
  if (!packet.ok() || packet->Group.empty()) return out;
  out.group = packet->Group;
  const std::string& sender = header.SenderID;
  const e2ee::Record* rec = recordOf(sender);
  const e2ee::Device* device = rec ? rec->Device(packet->Device) : nullptr;
  if (!device) {
    holdEpochPacket(header, body, packet->Group, at);
    if (sender != user_) askPeersTry({sender}, 0, a);
    out.held = true;
    return out;
  }
  const auto standing = membership_.memberAt(packet->Group, sender, packet->Pos, at);
  if (standing.read && wiring_.fetchMembers) {
    a.calls.push_back([fetch = wiring_.fetchMembers, g = packet->Group] { fetch(g); });
  }
  if (standing.unsure) {
    holdEpochPacket(header, body, packet->Group, at);
    out.held = true;
    return out;
  }
  if (!standing.member) {
    debug("e2ee: epoch packet from a non-member refused",
          {log::str("group", packet->Group), log::str("from", sender)});
    return out;
  }
  auto opened = packet->Open(sender, device->Sig, user_, id_.Device, *kem_);
  if (!opened.ok()) {
    debug("e2ee: epoch packet refused",
          {log::str("group", packet->Group), log::str("from", sender), log::err(opened.error())});
    return out;
  }
  const GroupKeys* held = group(packet->Group);
  GroupKeys keys;
  if (held) {
    keys = *held;
  } else {
    keys.Card = e2ee::Bytes(opened->Card.span());
  }
  bool changed = keys.add(opened->Keys, clock_.unixNanos() / 1'000'000);
  std::optional<e2ee::Bytes> replacedCard;
  if (!e2ee::constantTimeEqual(keys.Card.span(), opened->Card.span()) &&
      !cardRetired(packet->Group, opened->Card.span())) {
    const auto role = membership_.groupMember(packet->Group, sender);
    if (role && (role->Role == "owner" || role->Role == "admin")) {
      if (held) replacedCard = keys.Card;
      keys.Card = e2ee::Bytes(opened->Card.span());
      changed = true;
    }
  }
  if (!held) changed = true;
  if (!changed) return out;
  if (!saveGroup(packet->Group, std::move(keys)).ok()) return out;
  if (replacedCard) retireCard(packet->Group, *replacedCard);
  e2eGroups_[packet->Group] = true;
  debug("e2ee: group keys taken", {log::str("group", packet->Group), log::str("from", sender),
                                   log::integer("keys", static_cast<int64_t>(opened->Keys.size())),
                                   log::str("why", packet->Why)});
  if (wiring_.onGroupKeys) a.calls.push_back(wiring_.onGroupKeys);
  if (wiring_.onGroupKeysChanged) {
    a.calls.push_back([hook = wiring_.onGroupKeysChanged, g = packet->Group] { hook(g); });
  }
  out.changed = true;
  return out;
}

void DeviceKeyManager::retireCard(const std::string& group, const e2ee::Bytes& card) {
  auto& retired = retiredCards_[group];
  retired.push_back(card);
  if (retired.size() > kMaxRetiredCards) retired.erase(retired.begin());
}

bool DeviceKeyManager::cardRetired(const std::string& group, std::span<const uint8_t> card) const {
  auto it = retiredCards_.find(group);
  if (it == retiredCards_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const e2ee::Bytes& old) {
    return e2ee::constantTimeEqual(old.span(), card);
  });
}

std::vector<std::string> DeviceKeyManager::waitAsked(const std::vector<std::string>& users,
                                                     concurrency::Duration limit,
                                                     const concurrency::Context& stop) {
  std::vector<std::pair<std::string, concurrency::Signal>> waits;
  {
    std::lock_guard lk(mu_);
    for (const auto& u : users) {
      // A record that came between the ask and this wait needs no waiter.
      if (recordOf(u) != nullptr) continue;
      auto& list = peerWaits_[u];
      list.emplace_back();
      waits.emplace_back(u, list.back());
    }
  }
  const auto deadline = clock_.now() + limit;
  bool over = false;
  for (const auto& [user, signal] : waits) {
    if (!over) {
      const int got = concurrency::select({concurrency::onSignal(signal), concurrency::onDone(stop),
                                           concurrency::after(clock_, deadline)},
                                          clock_);
      over = got != 0;
    }
    if (over) dropPeerWait(user, signal);
  }
  std::lock_guard lk(mu_);
  std::vector<std::string> known;
  for (const auto& u : users) {
    if (recordOf(u) != nullptr) known.push_back(u);
  }
  return known;
}

}  // namespace kandro::client
