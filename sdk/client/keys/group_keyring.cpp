// Group key records: loading and caching a group's card and epoch keys,
// storing them (which ends the wants of the epochs stored), the index of
// groups with keys, a new group's keys and what is known of each group being
// encrypted.
#include "sdk/client/keys/group_keyring.h"

#include <algorithm>
#include <set>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/crypto_util.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_identity.h"

namespace kandro::client {

namespace {

std::string groupStoreName(const std::string& id) { return "egroup." + id; }

}  // namespace

GroupKeyring::GroupKeyring(std::string user, std::shared_ptr<E2EEStore> store,
                           concurrency::Clock& clock, const KeysQueue& queue,
                           std::shared_ptr<logger::Logger> logger, GroupMembership& membership,
                           WantedEpochs& wants)
    : user_(std::move(user)),
      store_(std::move(store)),
      clock_(clock),
      logger_(std::move(logger)),
      membership_(membership),
      wants_(wants),
      queue_(queue) {}

void GroupKeyring::debug(std::string_view message, std::initializer_list<logger::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

void GroupKeyring::noteSave(const Status& s, std::string_view what) {
  if (!s.ok()) {
    debug("e2ee: key store save failed", {logger::str("what", what), logger::err(s)});
  }
}

GroupKeys* GroupKeyring::Held::group(const std::string& id) {
  auto& r = ring_;
  if (auto it = r.groups_.find(id); it != r.groups_.end()) return it->second.get();
  auto bytes = r.store_->Load(storeKey(r.user_, groupStoreName(id)));
  if (!bytes.ok() || bytes->empty()) return nullptr;
  auto decoded = decodeGroupKeys({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!decoded.ok()) return nullptr;
  auto keys = std::make_unique<GroupKeys>(std::move(*decoded));
  GroupKeys* out = keys.get();
  r.groups_[id] = std::move(keys);
  return out;
}

const GroupKeys* GroupKeyring::Held::cached(const std::string& id) const {
  auto it = ring_.groups_.find(id);
  return it == ring_.groups_.end() ? nullptr : it->second.get();
}

Status GroupKeyring::Held::save(const std::string& id, GroupKeys keys) {
  auto& r = ring_;
  const std::string text = encodeGroupKeys(keys);
  if (Status s = r.store_->Save(storeKey(r.user_, groupStoreName(id)), bytesOf(text)); !s.ok()) {
    return s;
  }
  indexGroup(id);
  // Epochs that arrived end their wants, however they came.
  r.wants_.epochsStored(id, keys);
  auto& slot = r.groups_[id];
  if (slot) {
    *slot = std::move(keys);
  } else {
    slot = std::make_unique<GroupKeys>(std::move(keys));
  }
  return okStatus();
}

std::vector<std::string> GroupKeyring::Held::names() {
  auto& r = ring_;
  if (!r.groupIndex_) {
    // Unread, the index stays absent: an id added to an empty set would
    // write the other groups out of the stored index. Read again next time.
    auto bytes = r.store_->Load(storeKey(r.user_, "egroups"));
    if (!bytes.ok()) return {};
    std::set<std::string> ids;
    if (!bytes->empty()) {
      const auto j = kandro::json::parse(std::span<const uint8_t>(*bytes));
      if (!j || !j->is_array()) return {};
      for (const auto& v : *j) {
        if (v.is_string()) ids.insert(v.get<std::string>());
      }
    }
    r.groupIndex_ = std::move(ids);
  }
  return {r.groupIndex_->begin(), r.groupIndex_->end()};
}

void GroupKeyring::Held::indexGroup(const std::string& id) {
  auto& r = ring_;
  names();
  if (!r.groupIndex_ || !r.groupIndex_->insert(id).second) return;
  const std::string text = nlohmann::json(*r.groupIndex_).dump();
  if (!r.store_->Save(storeKey(r.user_, "egroups"), bytesOf(text)).ok()) r.groupIndex_->erase(id);
}

void GroupKeyring::Held::retireCard(const std::string& id, const e2ee::Bytes& card) {
  auto& retired = ring_.retiredCards_[id];
  retired.push_back(card);
  if (retired.size() > kMaxRetiredCards) retired.erase(retired.begin());
}

bool GroupKeyring::Held::cardRetired(const std::string& id, std::span<const uint8_t> card) const {
  auto it = ring_.retiredCards_.find(id);
  if (it == ring_.retiredCards_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const e2ee::Bytes& old) {
    return e2ee::constantTimeEqual(old.span(), card);
  });
}

std::optional<bool> GroupKeyring::Held::noted(const std::string& id) const {
  auto it = ring_.e2eGroups_.find(id);
  if (it == ring_.e2eGroups_.end()) return std::nullopt;
  return it->second;
}

void GroupKeyring::Held::noteEncrypted(const std::string& id) { ring_.e2eGroups_[id] = true; }

bool GroupKeyring::Held::told(const std::string& id) const {
  return ring_.groupStateTold_.count(id) > 0;
}

Result<GroupKeys> GroupKeyring::newGroupKeys() {
  GroupKeys keys;
  std::vector<uint8_t> card(e2ee::kCardKeySize);
  if (Status s = e2ee::randomBytes(card); !s.ok()) return s;
  keys.Card = e2ee::Bytes(std::move(card));
  auto first = e2ee::NewEpochKey(e2ee::LogPos{});
  if (!first.ok()) return first.error();
  keys.add(std::span(&*first, 1), clock_.unixNanos() / 1'000'000);
  return keys;
}

Result<GroupKeys> GroupKeyring::createGroupKeys(const std::string& id) {
  Held held(*this);
  auto keys = newGroupKeys();
  if (!keys.ok()) return keys.error();
  if (Status s = held.save(id, *keys); !s.ok()) return s;
  return *held.group(id);
}

Result<GroupKeyring::StagedGroupKeys> GroupKeyring::stageGroupKeys() {
  KeysQueue::Turn turn(queue_);
  auto keys = newGroupKeys();
  if (!keys.ok()) return keys.error();
  StagedGroupKeys staged{"egroup-new." + std::to_string(nextStaged_++), std::move(*keys)};
  const std::string text = encodeGroupKeys(staged.keys);
  if (Status s = store_->Save(storeKey(user_, staged.name), bytesOf(text)); !s.ok()) return s;
  return staged;
}

Status GroupKeyring::adoptStagedGroup(const StagedGroupKeys& staged, const std::string& id) {
  Held held(*this);
  if (Status s = held.save(id, staged.keys); !s.ok()) return s;
  noteSave(store_->Save(storeKey(user_, staged.name), {}), "staged group keys");
  return okStatus();
}

void GroupKeyring::dropStagedGroup(const StagedGroupKeys& staged) {
  KeysQueue::Turn turn(queue_);
  noteSave(store_->Save(storeKey(user_, staged.name), {}), "staged group keys");
}

std::optional<GroupKeys> GroupKeyring::groupKeysOf(const std::string& id) {
  Held held(*this);
  const GroupKeys* keys = held.group(id);
  if (!keys) return std::nullopt;
  return *keys;
}

bool GroupKeyring::holdsGroupKeys(const std::string& id) {
  return Held(*this).group(id) != nullptr;
}

std::vector<std::string> GroupKeyring::groupsWithKeys() { return Held(*this).names(); }

void GroupKeyring::noteEncryptedGroup(const std::string& id, bool encrypted) {
  Held held(*this);
  groupStateTold_.insert(id);
  if (encrypted) {
    e2eGroups_[id] = true;
  } else if (e2eGroups_.count(id) == 0 && held.group(id) == nullptr) {
    e2eGroups_[id] = false;
  }
}

std::optional<bool> GroupKeyring::encryptedGroup(const std::string& id) {
  Held held(*this);
  if (auto mark = held.noted(id)) return mark;
  if (held.group(id) != nullptr) return true;
  return std::nullopt;
}

bool GroupKeyring::tracksMembers(const std::string& id) {
  Held held(*this);
  auto mark = e2eGroups_.find(id);
  if (mark != e2eGroups_.end() && mark->second) return true;
  if (membership_.follows(id)) return true;
  if (mark != e2eGroups_.end()) return false;
  // A plain group is noted, so later events skip the store.
  const bool keys = held.group(id) != nullptr;
  if (!keys) e2eGroups_[id] = false;
  return keys;
}

}  // namespace kandro::client
