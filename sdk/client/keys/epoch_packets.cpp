// Epoch packets: sealing a group's card key and epochs to the member devices,
// and taking the packets that arrive (only from members, the card key only
// from an owner or admin and never one the group had before), held with the
// key manager's packets until the sender's record or the group's members are
// known.
#include "sdk/client/keys/epoch_packets.h"

#include <algorithm>
#include <optional>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/byte_views.h"

namespace kandro::client {

namespace log = kandro::logger;

EpochPackets::EpochPackets(std::string user, concurrency::Clock& clock,
                           std::shared_ptr<logger::Logger> logger, GroupKeyring& keyring,
                           GroupMembership& membership, EpochsDirectory& directory, Wiring wiring)
    : user_(std::move(user)),
      clock_(clock),
      logger_(std::move(logger)),
      keyring_(keyring),
      membership_(membership),
      directory_(directory),
      wiring_(std::move(wiring)) {}

void EpochPackets::debug(std::string_view message, std::initializer_list<logger::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

Result<EpochSeal> EpochPackets::sealEpochTo(const std::string& groupID, const std::string& reason,
                                            std::span<const uint8_t> card,
                                            const std::vector<e2ee::EpochKey>& epochs,
                                            const std::vector<std::string>& memberIDs) {
  KeysActions a;
  Result<EpochSeal> out = EpochSeal{};
  {
    auto ring = keyring_.hold();
    // The card key held now, not the one the caller read: a revoked link
    // replaces it between an epoch's making (or a first attempt) and its
    // sealing, and a packet with the old key would hand the members the
    // revoked link's key back. The keyring's step keeps it until the
    // sealing.
    const GroupKeys* held = ring.group(groupID);
    if (held) card = held->Card.span();
    out = directory_.sealEpochsTo(groupID, reason, card, epochs, memberIDs, a);
  }
  directory_.carryOut(std::move(a));
  return out;
}

EpochPackets::EpochTake EpochPackets::takeEpoch(const frame::MessageHeader& header,
                                                std::span<const uint8_t> body) {
  KeysActions a;
  EpochTake taken;
  {
    auto ring = keyring_.hold();
    taken = takeEpochAt(ring, header, body, clock_.now(), a);
  }
  directory_.carryOut(std::move(a));
  return taken;
}

void EpochPackets::retakeEpochs(const std::string& group) {
  KeysActions a;
  {
    // Taken out in the keyring's step: a packet held meanwhile for an
    // unsure list is held before this takes the group's packets.
    auto ring = keyring_.hold();
    for (const auto& p : directory_.takeHeldEpochs(group)) {
      takeEpochAt(ring, p.header, p.body, p.at, a);
    }
  }
  directory_.carryOut(std::move(a));
}

EpochPackets::EpochTake EpochPackets::takeEpochAt(GroupKeyring::Held& ring,
                                                  const frame::MessageHeader& header,
                                                  std::span<const uint8_t> body,
                                                  concurrency::TimePoint at, KeysActions& a) {
  EpochTake out;
  auto packet = e2ee::fromJsonText<e2ee::EpochPacket>(textOf(body));
  if (!packet.ok() || packet->Group.empty()) return out;
  out.group = packet->Group;
  const std::string& sender = header.SenderID;
  const auto device = directory_.senderOrHold(header, body, packet->Group, packet->Device, at, a);
  if (!device) {
    out.held = true;
    return out;
  }
  const auto standing = membership_.memberAt(packet->Group, sender, packet->Pos, at);
  if (standing.read && wiring_.fetchMembers) {
    a.calls.push_back([fetch = wiring_.fetchMembers, g = packet->Group] { fetch(g); });
  }
  if (standing.unsure) {
    directory_.holdEpochPacket(header, body, packet->Group, at);
    out.held = true;
    return out;
  }
  if (!standing.member) {
    debug("e2ee: epoch packet from a non-member refused",
          {log::str("group", packet->Group), log::str("from", sender)});
    return out;
  }
  auto opened = directory_.openEpochPacket(*packet, sender, device->Sig);
  if (!opened.ok()) {
    debug("e2ee: epoch packet refused",
          {log::str("group", packet->Group), log::str("from", sender), log::err(opened.error())});
    return out;
  }
  const GroupKeys* held = ring.group(packet->Group);
  GroupKeys keys;
  if (held) {
    keys = *held;
  } else {
    keys.Card = e2ee::Bytes(opened->Card.span());
  }
  bool changed = keys.add(opened->Keys, clock_.unixNanos() / 1'000'000);
  std::optional<e2ee::Bytes> replacedCard;
  if (!e2ee::constantTimeEqual(keys.Card.span(), opened->Card.span()) &&
      !ring.cardRetired(packet->Group, opened->Card.span())) {
    const auto role = membership_.groupMember(packet->Group, sender);
    if (role && (role->Role == "owner" || role->Role == "admin")) {
      if (held) replacedCard = keys.Card;
      keys.Card = e2ee::Bytes(opened->Card.span());
      changed = true;
    }
  }
  if (!held) changed = true;
  if (!changed) return out;
  if (!ring.save(packet->Group, std::move(keys)).ok()) return out;
  if (replacedCard) ring.retireCard(packet->Group, *replacedCard);
  ring.noteEncrypted(packet->Group);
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

}  // namespace kandro::client
