// GroupEpochs: the keys of the encrypted groups. It holds each group's card
// key and epochs (loaded from the key store and cached), the index of groups
// with keys, the keys staged for a group being made, the epochs wanted by
// the open path, the card keys a group had before and what is known of each
// group being encrypted. It seals and opens group messages with the epochs'
// sender keys, makes new epochs and card keys, seals the epoch packets to the
// members, takes the packets that arrive and answers members' requests.
//
// The records, the device identity, the chat keys and the held packets
// belong to the key manager: the part reaches them through EpochsDirectory.
// Who is in each group comes from the group membership.
//
// Thread safety: every operation may be called from any thread. mu_ guards
// the part's state. Under mu_ the part calls EpochsDirectory, which takes the
// directory's lock, and the group membership (a leaf): the one order is
// GroupSendHold's lock, this part's, the directory's, the membership's. The
// directory never calls this part while holding its own lock; the work the
// part decides is carried out after mu_ is let go.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/group_send_hold.h"
#include "sdk/client/keys/held_request.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_store.h"

namespace kandro::client {

// One group epoch that an incoming message used and this device lacks; the
// request for it goes to the message's sender.
struct EpochWant {
  std::string group;
  std::string sender;
  e2ee::Bytes keyID;
  std::optional<concurrency::TimePoint> asked;  // when last asked; none before
  bool scheduled = false;                       // a timer for it is pending
};

inline constexpr size_t kMaxRetiredCards = 8;

// Opens an encrypted group's message. Exactly one of: the plain body; held
// (the sender's record or the epoch is missing and has been asked for); an
// error.
struct GroupOpening {
  std::vector<uint8_t> plain;
  bool held = false;
  Error err;
};

// The epoch packets sealed to a group's members.
struct EpochSeal {
  // Encoded packets by member user id, in order.
  std::map<std::string, std::vector<std::string>> packets;
  // Members without a directory record (their records were asked for).
  std::vector<std::string> missing;
};

// What the group epochs ask of the key manager; each call takes its lock.
class EpochsDirectory {
 public:
  // Seals a group message with this device's chain in `current` (none: the
  // group has no current epoch) and keeps the chain in the group's chat keys.
  virtual Result<std::vector<uint8_t>> sealWithEpoch(frame::MessageHeader& header,
                                                     std::span<const uint8_t> body,
                                                     const e2ee::EpochKey* current) = 0;
  // Opens a group message with the sender's chain kept in the chat keys or
  // derived from `keys` (the group's, none without). `want` is set when the
  // epoch is missing (the message is then held).
  virtual GroupOpening openWithEpochs(frame::MessageHeader& header, std::span<const uint8_t> body,
                                      const e2ee::Envelope& env, const GroupKeys* keys, bool& want,
                                      KeysActions& a) = 0;
  // Seals the card key and epochs to every device of the members (this
  // device left out) and asks for the records of the members without one.
  virtual Result<EpochSeal> sealEpochsTo(const std::string& group, const std::string& reason,
                                         std::span<const uint8_t> card,
                                         const std::vector<e2ee::EpochKey>& epochs,
                                         const std::vector<std::string>& members,
                                         KeysActions& a) = 0;
  // Seals the card key and epochs to one device.
  virtual Result<std::vector<e2ee::EpochPacket>> sealEpochsFor(
      const std::string& group, const std::string& reason, std::span<const uint8_t> card,
      const std::vector<e2ee::EpochKey>& epochs, const e2ee::Recipient& to) = 0;
  // This device is ready and holds its signing key.
  virtual bool readyToSeal() = 0;
  // The device of `user`'s verified record; none without it, and then the
  // record is asked for (unless `user` is this user).
  virtual std::optional<e2ee::Device> recordDevice(const std::string& user,
                                                   std::span<const uint8_t> device,
                                                   KeysActions& a) = 0;
  // As recordDevice for an epoch packet's sender; without the device the
  // packet is held with the others until the sender's record comes.
  virtual std::optional<e2ee::Device> senderOrHold(const frame::MessageHeader& header,
                                                   std::span<const uint8_t> body,
                                                   const std::string& group,
                                                   std::span<const uint8_t> device,
                                                   concurrency::TimePoint at, KeysActions& a) = 0;
  // Holds an epoch packet until its group's member list changes.
  virtual void holdEpochPacket(const frame::MessageHeader& header, std::span<const uint8_t> body,
                               const std::string& group, concurrency::TimePoint at) = 0;
  // Takes the held epoch packets of the group out, in order.
  virtual std::vector<HeldRequest> takeHeldEpochs(const std::string& group) = 0;
  // Opens an epoch packet sealed to this device.
  virtual Result<e2ee::EpochContents> openEpochPacket(const e2ee::EpochPacket& packet,
                                                      const std::string& sender,
                                                      std::span<const uint8_t> senderSig) = 0;
  // True, and the name noted, unless an answer of this name went out lately.
  virtual bool answerOnce(const std::string& name) = 0;
  // Runs `work` after `delay` on the manager's timers, outside its lock;
  // false (nothing scheduled) once the manager stopped.
  virtual bool later(std::chrono::seconds delay, std::function<void()> work) = 0;
  // Carries out what this part decided; called without any part's lock.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~EpochsDirectory() = default;
};

class GroupEpochs {
 public:
  struct Wiring {
    // Asks a want's sender for its epoch (a call of its own).
    std::function<void(const EpochWant& want)> askEpoch;
    // New keys for the groups' held messages and sends, and a group whose
    // stored keys changed (after onGroupKeys).
    std::function<void()> onGroupKeys;
    std::function<void(const std::string& group)> onGroupKeysChanged;
    // Reads a group's full member list into the group membership.
    std::function<void(const std::string& group)> fetchMembers;
    // Starts renewing the group's epoch when it is too old.
    std::function<void(const std::string& group)> renewIfOld;
  };

  GroupEpochs(std::string user, std::shared_ptr<E2EEStore> store, concurrency::Clock& clock,
              std::shared_ptr<logger::Logger> logger, GroupMembership& membership,
              EpochsDirectory& directory, Wiring wiring);
  GroupEpochs(const GroupEpochs&) = delete;
  GroupEpochs& operator=(const GroupEpochs&) = delete;

  // --- group key records (keys_groups.cpp) ---
  // Makes and stores the keys of a new group; the card key and first epoch.
  Result<GroupKeys> createGroupKeys(const std::string& group);
  // A copy of the group's keys, if any; whether any are held, without the
  // copy; the ids of all groups with keys.
  std::optional<GroupKeys> groupKeysOf(const std::string& group);
  bool holdsGroupKeys(const std::string& group);
  std::vector<std::string> groupsWithKeys();
  // Epochs asked for by the open path and not yet received, by group.
  std::vector<std::string> wantedEpochs(const std::string& group);
  // What this client knows of a group being encrypted. A group once known as
  // encrypted, or whose keys are held, is never turned plain again.
  void noteEncryptedGroup(const std::string& group, bool encrypted);
  std::optional<bool> encryptedGroup(const std::string& group);
  // Whether this group's membership is followed (known encrypted, listed
  // or with keys); a plain answer is remembered.
  bool tracksMembers(const std::string& group);
  // Wanted epochs kept at most; a new want beyond them is dropped.
  static constexpr size_t kMaxEpochWants = 512;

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

  // --- sealing and opening (keys_groups_seal.cpp) ---
  // A group message: an encrypted group's is sealed with this device's chain
  // in the group's current epoch, signed, with its clear part ("e2e" set,
  // "entities" emptied); a group never known as encrypted passes unchanged.
  Result<std::vector<uint8_t>> sealGroupMessage(frame::MessageHeader& header,
                                                std::span<const uint8_t> body);
  // Seals an encrypted group's message (header "to" = the group id) with this
  // device's chain in the group's current epoch, signed; sets "e2e" and
  // empties "entities".
  Result<std::vector<uint8_t>> sealGroup(frame::MessageHeader& header,
                                         std::span<const uint8_t> body);
  GroupOpening openGroup(frame::MessageHeader& header, std::span<const uint8_t> body);

  // --- new epochs (keys_group_rotation.cpp) ---
  // A removal came after the current epoch began.
  bool needsEpoch(const std::string& group);
  // The current epoch began before `joined`, where a user came in by link.
  bool needsJoinEpoch(const std::string& group, const e2ee::LogPos& joined);
  static constexpr auto kEpochMaxAge = std::chrono::hours(24 * 7);
  // The current epoch, as first stored here, is older than 7 days plus this
  // member's turn; a record not loaded yet is never due.
  bool ageDue(const std::string& group);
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

  // --- epoch packets (keys_group_epochs.cpp) ---
  static constexpr size_t kMaxEpochDevices = 200;
  // Seals the card key and epochs to every device of the members (this
  // device left out); an error ends the call with nothing sealed. The card
  // key sealed is the group's as held at the sealing; `card` serves only a
  // group whose keys this device does not hold.
  Result<EpochSeal> sealEpochTo(const std::string& group, const std::string& reason,
                                std::span<const uint8_t> card,
                                const std::vector<e2ee::EpochKey>& epochs,
                                const std::vector<std::string>& members);
  struct EpochTake {
    std::string group;  // empty when the packet did not decode
    bool changed = false;
    bool held = false;
  };
  // Takes an incoming epoch packet now.
  EpochTake takeEpoch(const frame::MessageHeader& header, std::span<const uint8_t> body);

  // --- missing epochs: asking and answering (keys_group_wants.cpp) ---
  static constexpr auto kEpochAskDelay = std::chrono::seconds(10);
  static constexpr auto kEpochAskAgain = std::chrono::seconds(60);
  static constexpr size_t kMaxEpochRequestIDs = 16;
  struct EpochAnswer {
    std::vector<std::string> packets;  // encoded, in order
    // The requester's record lacked the asking device (or was missing); it
    // has been asked for.
    bool noDevice = false;
    // Where the requester last came into the group is not known here yet.
    bool noEntry = false;
  };
  // The answer to a member's request for epochs: packets sealed to the
  // asking device alone, holding the card key and the wanted epochs held
  // here (each at most once a second per device). None for a requester that
  // is not a known member, or whose record lacks the device. Another user
  // gets only the epochs that began since it last came into the group: not
  // those from before it joined, nor those of a time it was out. The user's
  // own devices get every epoch.
  EpochAnswer epochAnswer(const std::string& requester, const e2ee::EpochRequest& request);

  // --- what the key manager hands over (keys_group_handover.cpp) ---
  // The entries of every indexed group whose record reads, for the history
  // hand-over and the backup: one per epoch, newest first, each with the
  // card key, or one card-only entry.
  std::vector<e2ee::HistoryEntry> groupEntries();
  // Carries out group keys work in order: stores the keys of the valid group
  // entries (only adding: a held record keeps its card key; the held group
  // messages and sends are retried once and each stored group's keys notice
  // runs as a call of its own) and takes the epoch packets.
  void take(std::vector<KeysActions::GroupKeys> work);
  // A group's list changed: its held epoch packets are taken again.
  void retakeEpochs(const std::string& group);
  // What the held group sends read of a group.
  SendHoldDirectory::GroupStanding standing(const std::string& group);

 private:
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});
  void noteSave(const Status& s, std::string_view what);

  // All below: mu_ held.
  GroupKeys* group(const std::string& id);
  Status saveGroup(const std::string& id, GroupKeys keys);
  Result<GroupKeys> newGroupKeys();
  std::vector<std::string> groupNames();
  void indexGroup(const std::string& id);
  void wantEpoch(const std::string& group, const std::string& sender, const e2ee::Bytes& keyID);
  // The want's timer fired (takes mu_).
  void askWanted(const std::string& name);
  EpochAnswer epochAnswerLocked(const std::string& requester, const e2ee::EpochRequest& request,
                                KeysActions& a);
  EpochTake takeEpochAt(const frame::MessageHeader& header, std::span<const uint8_t> body,
                        concurrency::TimePoint at, KeysActions& a);
  std::vector<std::string> adoptGroupEntries(const std::vector<e2ee::HistoryEntry>& entries);
  void groupKeysAdopted(const std::vector<std::string>& groups, KeysActions& a);
  void retireCard(const std::string& group, const e2ee::Bytes& card);
  bool cardRetired(const std::string& group, std::span<const uint8_t> card) const;
  bool needsEpochLocked(const std::string& group);

  const std::string user_;
  const std::shared_ptr<E2EEStore> store_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  GroupMembership& membership_;
  EpochsDirectory& directory_;
  const Wiring wiring_;

  std::mutex mu_;
  std::map<std::string, std::unique_ptr<GroupKeys>> groups_;
  std::optional<std::set<std::string>> groupIndex_;
  // Wanted epochs by group id + "/" + key id text.
  std::map<std::string, EpochWant> epochWants_;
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
