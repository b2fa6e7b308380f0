// Invitation links of encrypted groups: the link key (the group's card key),
// opening a card with it before joining, joining by link, and revoking a
// link, which replaces both the invite code and the card key.
#include <algorithm>
#include <optional>

#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/epoch_key.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

// The 32-byte group key a link carries, or none.
std::optional<std::vector<uint8_t>> linkKeyBytes(std::string_view text) {
  auto key = e2ee::base64UrlDecode(text);
  if (!key.ok() || key->size() != e2ee::kCardKeySize) return std::nullopt;
  return std::move(*key);
}

}  // namespace

Result<std::string> Groups::GroupLinkKey(const std::string& group) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (!keys) return ErrNoAccountKey;
  auto held = keys->groupEpochs().keyring().groupKeysOf(group);
  if (!held) return ErrNoGroupEpoch;
  return e2ee::base64UrlEncode(held->Card.span());
}

std::pair<GroupCard, bool> Groups::OpenGroupCardWithLink(const std::string&,
                                                         std::string_view sealedCard,
                                                         std::string_view linkKey) {
  auto key = linkKeyBytes(linkKey);
  if (!key) return {GroupCard{}, false};
  return openCard(*key, sealedCard);
}

GroupAnswer<frame::GroupOpPayload> Groups::JoinEncryptedGroup(const std::string& group,
                                                              const std::string& invite,
                                                              std::string_view linkKey) {
  if (!EncryptedGroupsSupported()) return {{}, ErrEncryptedGroupsUnavailable};
  auto key = linkKeyBytes(linkKey);
  if (!key) return {{}, ErrLinkWithoutKey};
  frame::GroupOpPayload req;
  req.Op = "join";
  req.RoomID = group;
  req.Invite = invite;
  auto reply = GroupOp(std::move(req));
  if (!reply.err.ok()) return reply;
  auto keys = env_.keys();
  if (!keys) return reply;
  keys->groupEpochs().keyring().noteEncryptedGroup(group, true);
  // Nothing is sent in until an epoch from the join on is held.
  keys->groupSends().cameIntoGroup(group, {});
  // The join stands whatever happens to the key: epochs bring the card key
  // again.
  if (Status s = keys->groupEpochs().rotation().joinedByLink(group, *key); !s.ok() && env_.logger) {
    env_.logger->warn("e2ee: the link's group key was not stored",
                      {log::str("group", group), log::err(s)});
  }
  return reply;
}

GroupAnswer<std::string> Groups::RevokeEncryptedGroupLink(const std::string& group) {
  if (!EncryptedGroupsSupported()) return {{}, ErrEncryptedGroupsUnavailable};
  auto keys = env_.keys();
  if (!keys->groupEpochs().keyring().holdsGroupKeys(group)) return {{}, ErrNoGroupEpoch};
  // The card is read and opened before anything changes.
  auto card = currentCard(group);
  if (!card.ok()) return {{}, card.error()};
  auto invite = GroupInvite(group, true);
  if (!invite.err.ok()) return {{}, invite.err};
  auto replaced = keys->groupEpochs().rotation().replaceCard(group);
  if (!replaced.ok()) return {invite.value, replaced.error()};

  auto [members, known] = keys->membership().memberList(group);
  if (!known) {
    fetchGroupMembers(group);
    members = keys->membership().memberList(group).first;
  }
  const std::string self = env_.selfID();
  if (std::find(members.begin(), members.end(), self) == members.end()) members.push_back(self);
  sendGroupEpoch(group, "card", replaced->newCard, {replaced->epoch}, members);
  return {invite.value, SetGroupCard(group, *card)};
}

}  // namespace kandro::client
