// GroupRotation: when an encrypted group gets a new epoch or card key:
// whether one is still needed (group sends wait meanwhile) or the current one
// is too old, making and storing it, what the held group sends read of a
// group, the card key from an invitation link and the epochs handed to a new
// member.
//
// Thread safety: every operation may be called from any thread; the part has
// no state of its own. It decides and stores in a step of the keyring and
// reads the group membership within it.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/epoch_key.h"
#include "sdk/client/keys/group_keyring.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/group_send_hold.h"

namespace kandro::client {

class GroupRotation {
 public:
  GroupRotation(GroupKeyring& keyring, GroupMembership& membership, concurrency::Clock& clock);
  GroupRotation(const GroupRotation&) = delete;
  GroupRotation& operator=(const GroupRotation&) = delete;

  // A removal came after the current epoch began.
  bool needsEpoch(const std::string& group);
  // The current epoch began before `joined`, where a user came in by link.
  bool needsJoinEpoch(const std::string& group, const e2ee::LogPos& joined);
  static constexpr auto kEpochMaxAge = std::chrono::hours(24 * 7);
  // The current epoch, as first stored here, is older than 7 days plus this
  // member's turn; a record not loaded yet is never due.
  bool ageDue(const std::string& group);
  // What the held group sends read of a group.
  SendHoldDirectory::GroupStanding standing(const std::string& group);

  struct NewEpoch {
    e2ee::Bytes card;
    e2ee::EpochKey epoch;
  };
  // Makes and stores a new epoch, never before the current one; it becomes
  // current only once stored.
  Result<NewEpoch> newEpoch(const std::string& group, e2ee::LogPos pos);
  // Joined by an invitation link: its key becomes the group's card key when
  // no key record of the group is held yet (epochs come later from members).
  Status joinedByLink(const std::string& group, std::span<const uint8_t> linkKey);
  struct ReplacedCard {
    e2ee::Bytes oldCard;
    e2ee::Bytes newCard;
    e2ee::EpochKey epoch;  // the current one, unchanged
  };
  // A new random card key for the group, stored; the old one stays when
  // the store fails. "no key of the group's epoch yet" without a record or
  // a current epoch.
  Result<ReplacedCard> replaceCard(const std::string& group);
  struct JoinerKeys {
    e2ee::Bytes card;
    std::vector<e2ee::EpochKey> epochs;  // the current first, then earlier ones
  };
  std::optional<JoinerKeys> keysForJoiner(const std::string& group);

 private:
  bool needsEpoch(GroupKeyring::Held& held, const std::string& group);

  GroupKeyring& keyring_;
  GroupMembership& membership_;
  concurrency::Clock& clock_;
};

}  // namespace kandro::client
