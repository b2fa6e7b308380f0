// GroupKeyring: the stored keys of the encrypted groups. It loads each
// group's card key and epochs from the key store and caches them, stores
// them (which ends the wants of the epochs stored), keeps the index of groups
// with keys, the keys staged for a group being made, the card keys a group
// had before and what is known of each group being encrypted.
//
// The other group key parts read and change the records through Held, one
// step on the keyring: they decide in it and carry out what they decided
// (sends, callbacks) after it.
//
// Thread safety: every operation may be called from any thread. The
// keyring's state lives on the key manager's serial queue: each operation is
// one step on it, and a Held is one step for its whole life. Within a step
// the keyring ends wants (WantedEpochs) and reads the group membership, and
// the parts that hold a Held call the key manager's directory and the chat
// keys' group chains: all on the same queue, and so parts of that step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/bytes.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/keys_queue.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/keys/wanted_epochs.h"

namespace kandro::client {

inline constexpr size_t kMaxRetiredCards = 8;

class GroupKeyring {
 public:
  GroupKeyring(std::string user, std::shared_ptr<E2EEStore> store, concurrency::Clock& clock,
               const KeysQueue& queue, std::shared_ptr<logger::Logger> logger,
               GroupMembership& membership, WantedEpochs& wants);
  GroupKeyring(const GroupKeyring&) = delete;
  GroupKeyring& operator=(const GroupKeyring&) = delete;

  // One step on the keyring, for as long as this lives.
  class Held {
   public:
    explicit Held(GroupKeyring& ring) : ring_(ring), turn_(ring.queue_) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // The group's keys, loaded and cached on first use; none without a
    // stored record that reads.
    GroupKeys* group(const std::string& id);
    // The group's keys if they are cached, without loading them.
    const GroupKeys* cached(const std::string& id) const;
    // Stores the group's keys, then caches them, indexes the group and ends
    // the wants of the epochs they hold; a failed store changes nothing.
    Status save(const std::string& id, GroupKeys keys);
    // The ids of all groups with keys (none while the index does not read).
    std::vector<std::string> names();
    // Notes the card key the group had before its current one.
    void retireCard(const std::string& id, const e2ee::Bytes& card);
    // The group had this card key before.
    bool cardRetired(const std::string& id, std::span<const uint8_t> card) const;
    // Whether the group is noted as encrypted (true) or plain (false).
    std::optional<bool> noted(const std::string& id) const;
    // Notes the group as encrypted, for good.
    void noteEncrypted(const std::string& id);
    // The service or the keys told the group's state.
    bool told(const std::string& id) const;

   private:
    void indexGroup(const std::string& id);

    GroupKeyring& ring_;
    KeysQueue::Turn turn_;
  };
  Held hold() { return Held(*this); }

  // Makes and stores the keys of a new group; the card key and first epoch.
  Result<GroupKeys> createGroupKeys(const std::string& group);
  // A copy of the group's keys, if any; whether any are held, without the
  // copy; the ids of all groups with keys.
  std::optional<GroupKeys> groupKeysOf(const std::string& group);
  bool holdsGroupKeys(const std::string& group);
  std::vector<std::string> groupsWithKeys();
  // What this client knows of a group being encrypted. A group once known as
  // encrypted, or whose keys are held, is never turned plain again.
  void noteEncryptedGroup(const std::string& group, bool encrypted);
  std::optional<bool> encryptedGroup(const std::string& group);
  // Whether this group's membership is followed (known encrypted, listed
  // or with keys); a plain answer is remembered.
  bool tracksMembers(const std::string& group);

  // A new group's keys, stored under a name of their own before the group
  // exists on the service, so that a store that cannot keep them fails the
  // creation before anything is sent.
  struct StagedGroupKeys {
    std::string name;
    GroupKeys keys;
  };
  Result<StagedGroupKeys> stageGroupKeys();
  // Stores the staged keys under the group's id, then clears the staged copy.
  Status adoptStagedGroup(const StagedGroupKeys& staged, const std::string& group);
  // Clears the staged copy of keys whose group was never made.
  void dropStagedGroup(const StagedGroupKeys& staged);

 private:
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});
  void noteSave(const Status& s, std::string_view what);
  Result<GroupKeys> newGroupKeys();

  const std::string user_;
  const std::shared_ptr<E2EEStore> store_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  GroupMembership& membership_;
  WantedEpochs& wants_;

  const KeysQueue& queue_;
  // On queue_.
  std::map<std::string, std::unique_ptr<GroupKeys>> groups_;
  std::optional<std::set<std::string>> groupIndex_;
  // Groups known as encrypted (true) or plain (false).
  std::map<std::string, bool> e2eGroups_;
  // Groups whose state (encrypted or plain) the service or the keys told.
  std::set<std::string> groupStateTold_;
  uint64_t nextStaged_ = 0;
  // The card keys each group had before its current one, oldest first (at
  // most kMaxRetiredCards a group, in memory only): a packet that carries
  // one was sealed before the card key changed, and never brings it back.
  std::map<std::string, std::vector<e2ee::Bytes>> retiredCards_;
};

}  // namespace kandro::client
