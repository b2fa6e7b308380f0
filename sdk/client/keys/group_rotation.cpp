// When an encrypted group gets a new epoch: whether one is still needed
// (group sends wait meanwhile), making and storing it, and the epochs handed
// to a new member.
#include "sdk/client/keys/group_rotation.h"

#include <algorithm>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/epoch_packet.h"
#include "sdk/client/keys/group_members_record.h"

namespace kandro::client {

GroupRotation::GroupRotation(GroupKeyring& keyring, GroupMembership& membership,
                             concurrency::Clock& clock)
    : keyring_(keyring), membership_(membership), clock_(clock) {}

bool GroupRotation::needsEpoch(const std::string& id) {
  auto ring = keyring_.hold();
  return needsEpoch(ring, id);
}

bool GroupRotation::needsEpoch(GroupKeyring::Held& ring, const std::string& id) {
  const auto leftAt = membership_.removalSeen(id);
  if (!leftAt) return false;
  const GroupKeys* keys = ring.group(id);
  const auto current = keys ? keys->current() : std::nullopt;
  return current && current->Pos.Before(*leftAt);
}

SendHoldDirectory::GroupStanding GroupRotation::standing(const std::string& id) {
  auto ring = keyring_.hold();
  SendHoldDirectory::GroupStanding s;
  const GroupKeys* keys = ring.group(id);
  s.encrypted = keys != nullptr || ring.noted(id).value_or(false);
  s.told = ring.told(id);
  if (auto current = keys ? keys->current() : std::nullopt) {
    s.current = current->KeyID;
    s.currentPos = current->Pos;
  }
  s.epochDue = needsEpoch(ring, id);
  return s;
}

bool GroupRotation::needsJoinEpoch(const std::string& id, const e2ee::LogPos& joined) {
  auto ring = keyring_.hold();
  const GroupKeys* keys = ring.group(id);
  const auto current = keys ? keys->current() : std::nullopt;
  return current && !notBefore(current->Pos, joined);
}

bool GroupRotation::ageDue(const std::string& id) {
  int64_t seenMs = 0;
  {
    auto ring = keyring_.hold();
    const GroupKeys* keys = ring.cached(id);
    if (!keys) return false;
    const auto current = keys->current();
    if (!current) return false;
    if (auto seen = keys->Seen.find(current->KeyID.String()); seen != keys->Seen.end()) {
      seenMs = seen->second;
    }
  }
  if (seenMs == 0) return false;
  const auto age = std::chrono::milliseconds(clock_.unixNanos() / 1'000'000 - seenMs);
  if (age <= kEpochMaxAge) return false;
  const auto delay = membership_.makerDelay(id, "", {""});
  return delay >= concurrency::Duration::zero() && age > kEpochMaxAge + delay;
}

Result<GroupRotation::NewEpoch> GroupRotation::newEpoch(const std::string& id, e2ee::LogPos pos) {
  auto ring = keyring_.hold();
  const GroupKeys* held = ring.group(id);
  if (!held) return ErrNoGroupEpoch;
  if (auto current = held->current(); current && pos.Before(current->Pos)) pos = current->Pos;
  auto made = e2ee::NewEpochKey(pos);
  if (!made.ok()) return made.error();
  uint32_t gen = 0;
  for (const auto& e : held->Epochs) gen = std::max(gen, e.Gen);
  made->Gen = gen + 1;
  // Current only once stored: the cached record changes with the store.
  GroupKeys next = *held;
  next.add(std::span(&*made, 1), clock_.unixNanos() / 1'000'000);
  if (Status s = ring.save(id, std::move(next)); !s.ok()) return s;
  return NewEpoch{ring.group(id)->Card, std::move(*made)};
}

Status GroupRotation::joinedByLink(const std::string& id, std::span<const uint8_t> linkKey) {
  auto ring = keyring_.hold();
  if (ring.group(id) != nullptr) return okStatus();
  GroupKeys keys;
  keys.Card = e2ee::Bytes(linkKey);
  return ring.save(id, std::move(keys));
}

Result<GroupRotation::ReplacedCard> GroupRotation::replaceCard(const std::string& id) {
  auto ring = keyring_.hold();
  const GroupKeys* held = ring.group(id);
  const auto current = held ? held->current() : std::nullopt;
  if (!current) return ErrNoGroupEpoch;
  std::vector<uint8_t> card(e2ee::kCardKeySize);
  if (Status s = e2ee::randomBytes(card); !s.ok()) return s;
  // Stored first: a failed store leaves the held record, old card key and
  // all, as it was.
  GroupKeys next = *held;
  e2ee::Bytes oldCard = held->Card;
  next.Card = e2ee::Bytes(std::move(card));
  e2ee::Bytes newCard = next.Card;
  if (Status s = ring.save(id, std::move(next)); !s.ok()) return s;
  ring.retireCard(id, oldCard);
  return ReplacedCard{std::move(oldCard), std::move(newCard), *current};
}

std::optional<GroupRotation::JoinerKeys> GroupRotation::keysForJoiner(const std::string& id) {
  auto ring = keyring_.hold();
  const GroupKeys* held = ring.group(id);
  const auto current = held ? held->current() : std::nullopt;
  if (!current) return std::nullopt;
  JoinerKeys out{held->Card, {*current}};
  for (auto it = held->Epochs.rbegin();
       it != held->Epochs.rend() && out.epochs.size() < e2ee::kMaxEpochKeys; ++it) {
    if (it->KeyID != current->KeyID) out.epochs.push_back(*it);
  }
  return out;
}

}  // namespace kandro::client
