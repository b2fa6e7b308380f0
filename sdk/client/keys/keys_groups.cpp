// Group key records: loading and caching a group's card and epoch keys,
// storing them (which ends the wants of the epochs stored), the index of
// groups with keys and a new group's keys.
#include <set>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/crypto_util.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/keys_identity.h"

namespace kandro::client {

namespace {

std::string groupStoreName(const std::string& id) { return "egroup." + id; }

}  // namespace

GroupEpochs::GroupEpochs(std::string user, std::shared_ptr<E2EEStore> store,
                         concurrency::Clock& clock, std::shared_ptr<logger::Logger> logger,
                         GroupMembership& membership, EpochsDirectory& directory, Wiring wiring)
    : user_(std::move(user)),
      store_(std::move(store)),
      clock_(clock),
      logger_(std::move(logger)),
      membership_(membership),
      directory_(directory),
      wiring_(std::move(wiring)) {}

void GroupEpochs::debug(std::string_view message, std::initializer_list<logger::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

void GroupEpochs::noteSave(const Status& s, std::string_view what) {
  if (!s.ok()) {
    debug("e2ee: key store save failed", {logger::str("what", what), logger::err(s)});
  }
}

GroupKeys* GroupEpochs::group(const std::string& id) {
  if (auto it = groups_.find(id); it != groups_.end()) return it->second.get();
  auto bytes = store_->Load(storeKey(user_, groupStoreName(id)));
  if (!bytes.ok() || bytes->empty()) return nullptr;
  auto decoded = decodeGroupKeys({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!decoded.ok()) return nullptr;
  auto keys = std::make_unique<GroupKeys>(std::move(*decoded));
  GroupKeys* out = keys.get();
  groups_[id] = std::move(keys);
  return out;
}

Status GroupEpochs::saveGroup(const std::string& id, GroupKeys keys) {
  const std::string text = encodeGroupKeys(keys);
  if (Status s = store_->Save(storeKey(user_, groupStoreName(id)), bytesOf(text)); !s.ok()) {
    return s;
  }
  indexGroup(id);
  // Epochs that arrived end their wants, however they came.
  for (auto it = epochWants_.lower_bound(id + "/"); it != epochWants_.end();) {
    if (it->first.compare(0, id.size() + 1, id + "/") != 0) break;
    const std::string keyText = it->first.substr(id.size() + 1);
    const bool held =
        std::any_of(keys.Epochs.begin(), keys.Epochs.end(),
                    [&](const e2ee::EpochKey& e) { return e.KeyID.String() == keyText; });
    it = held ? epochWants_.erase(it) : std::next(it);
  }
  auto& slot = groups_[id];
  if (slot) {
    *slot = std::move(keys);
  } else {
    slot = std::make_unique<GroupKeys>(std::move(keys));
  }
  return okStatus();
}

Result<GroupKeys> GroupEpochs::newGroupKeys() {
  GroupKeys keys;
  std::vector<uint8_t> card(e2ee::kCardKeySize);
  if (Status s = e2ee::randomBytes(card); !s.ok()) return s;
  keys.Card = e2ee::Bytes(std::move(card));
  auto first = e2ee::NewEpochKey(e2ee::LogPos{});
  if (!first.ok()) return first.error();
  keys.add(std::span(&*first, 1), clock_.unixNanos() / 1'000'000);
  return keys;
}

std::vector<std::string> GroupEpochs::groupNames() {
  if (!groupIndex_) {
    // Unread, the index stays absent: an id added to an empty set would
    // write the other groups out of the stored index. Read again next time.
    auto bytes = store_->Load(storeKey(user_, "egroups"));
    if (!bytes.ok()) return {};
    std::set<std::string> ids;
    if (!bytes->empty()) {
      const auto j = kandro::json::parse(std::span<const uint8_t>(*bytes));
      if (!j || !j->is_array()) return {};
      for (const auto& v : *j) {
        if (v.is_string()) ids.insert(v.get<std::string>());
      }
    }
    groupIndex_ = std::move(ids);
  }
  return {groupIndex_->begin(), groupIndex_->end()};
}

void GroupEpochs::indexGroup(const std::string& id) {
  groupNames();
  if (!groupIndex_ || !groupIndex_->insert(id).second) return;
  const std::string text = nlohmann::json(*groupIndex_).dump();
  if (!store_->Save(storeKey(user_, "egroups"), bytesOf(text)).ok()) groupIndex_->erase(id);
}

Result<GroupKeys> GroupEpochs::createGroupKeys(const std::string& id) {
  std::lock_guard lk(mu_);
  auto keys = newGroupKeys();
  if (!keys.ok()) return keys.error();
  if (Status s = saveGroup(id, *keys); !s.ok()) return s;
  return *group(id);
}

Result<GroupEpochs::StagedGroupKeys> GroupEpochs::stageGroupKeys() {
  std::lock_guard lk(mu_);
  auto keys = newGroupKeys();
  if (!keys.ok()) return keys.error();
  StagedGroupKeys staged{"egroup-new." + std::to_string(nextStaged_++), std::move(*keys)};
  const std::string text = encodeGroupKeys(staged.keys);
  if (Status s = store_->Save(storeKey(user_, staged.name), bytesOf(text)); !s.ok()) return s;
  return staged;
}

Status GroupEpochs::adoptStagedGroup(const StagedGroupKeys& staged, const std::string& id) {
  std::lock_guard lk(mu_);
  if (Status s = saveGroup(id, staged.keys); !s.ok()) return s;
  noteSave(store_->Save(storeKey(user_, staged.name), {}), "staged group keys");
  return okStatus();
}

void GroupEpochs::dropStagedGroup(const StagedGroupKeys& staged) {
  std::lock_guard lk(mu_);
  noteSave(store_->Save(storeKey(user_, staged.name), {}), "staged group keys");
}

std::optional<GroupKeys> GroupEpochs::groupKeysOf(const std::string& id) {
  std::lock_guard lk(mu_);
  const GroupKeys* keys = group(id);
  if (!keys) return std::nullopt;
  return *keys;
}

bool GroupEpochs::holdsGroupKeys(const std::string& id) {
  std::lock_guard lk(mu_);
  return group(id) != nullptr;
}

std::vector<std::string> GroupEpochs::groupsWithKeys() {
  std::lock_guard lk(mu_);
  return groupNames();
}

void GroupEpochs::noteEncryptedGroup(const std::string& id, bool encrypted) {
  std::lock_guard lk(mu_);
  groupStateTold_.insert(id);
  if (encrypted) {
    e2eGroups_[id] = true;
  } else if (e2eGroups_.count(id) == 0 && group(id) == nullptr) {
    e2eGroups_[id] = false;
  }
}

std::optional<bool> GroupEpochs::encryptedGroup(const std::string& id) {
  std::lock_guard lk(mu_);
  if (auto it = e2eGroups_.find(id); it != e2eGroups_.end()) return it->second;
  if (group(id) != nullptr) return true;
  return std::nullopt;
}

bool GroupEpochs::tracksMembers(const std::string& id) {
  std::lock_guard lk(mu_);
  auto mark = e2eGroups_.find(id);
  if (mark != e2eGroups_.end() && mark->second) return true;
  if (membership_.follows(id)) return true;
  if (mark != e2eGroups_.end()) return false;
  // A plain group is noted, so later events skip the store.
  const bool keys = group(id) != nullptr;
  if (!keys) e2eGroups_[id] = false;
  return keys;
}

std::vector<std::string> GroupEpochs::wantedEpochs(const std::string& id) {
  std::lock_guard lk(mu_);
  std::vector<std::string> out;
  for (auto it = epochWants_.lower_bound(id + "/"); it != epochWants_.end(); ++it) {
    if (it->first.compare(0, id.size() + 1, id + "/") != 0) break;
    out.push_back(it->first.substr(id.size() + 1));
  }
  return out;
}

}  // namespace kandro::client
