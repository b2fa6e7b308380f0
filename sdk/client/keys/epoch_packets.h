// EpochPackets: group keys moving between devices. It seals a group's card
// key and epochs to the member devices, takes the epoch packets that arrive
// (only from members, the card key only from an owner or admin and never one
// the group had before; held with the key manager's packets until the
// sender's record or the group's members are known), answers members'
// requests for epochs, and gives and takes the group entries of the history
// hand-over and the key backup.
//
// Thread safety: every operation may be called from any thread; the part has
// no state of its own. It decides in a step of the keyring (Held), calling
// the key manager's directory and the group membership within it, and
// carries out the work decided (callbacks, the members' fetch) after it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/epochs_directory.h"
#include "sdk/client/keys/group_keyring.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/keys_actions.h"

namespace kandro::client {

class EpochPackets {
 public:
  struct Wiring {
    // New keys for the groups' held messages and sends, and a group whose
    // stored keys changed (after onGroupKeys).
    std::function<void()> onGroupKeys;
    std::function<void(const std::string& group)> onGroupKeysChanged;
    // Reads a group's full member list into the group membership.
    std::function<void(const std::string& group)> fetchMembers;
  };

  EpochPackets(std::string user, concurrency::Clock& clock, std::shared_ptr<logger::Logger> logger,
               GroupKeyring& keyring, GroupMembership& membership, EpochsDirectory& directory,
               Wiring wiring);
  EpochPackets(const EpochPackets&) = delete;
  EpochPackets& operator=(const EpochPackets&) = delete;

  // --- epoch packets (epoch_packets.cpp) ---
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
  // A group's list changed: its held epoch packets are taken again.
  void retakeEpochs(const std::string& group);

  // --- members' requests for epochs (epoch_answers.cpp) ---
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

  // --- what the key manager hands over (group_keys_handover.cpp) ---
  // The entries of every indexed group whose record reads, for the history
  // hand-over and the backup: one per epoch, newest first, each with the
  // card key, or one card-only entry.
  std::vector<e2ee::HistoryEntry> groupEntries();
  // Carries out group keys work in order: stores the keys of the valid group
  // entries (only adding: a held record keeps its card key; the held group
  // messages and sends are retried once and each stored group's keys notice
  // runs as a call of its own) and takes the epoch packets.
  void take(std::vector<KeysActions::GroupKeys> work);

 private:
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});
  // All below: run with the keyring held.
  EpochTake takeEpochAt(GroupKeyring::Held& ring, const frame::MessageHeader& header,
                        std::span<const uint8_t> body, concurrency::TimePoint at, KeysActions& a);
  EpochAnswer epochAnswerLocked(GroupKeyring::Held& ring, const std::string& requester,
                                const e2ee::EpochRequest& request, KeysActions& a);
  std::vector<std::string> adoptGroupEntries(GroupKeyring::Held& ring,
                                             const std::vector<e2ee::HistoryEntry>& entries);
  void groupKeysAdopted(const std::vector<std::string>& groups, KeysActions& a);

  const std::string user_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  GroupKeyring& keyring_;
  GroupMembership& membership_;
  EpochsDirectory& directory_;
  const Wiring wiring_;
};

}  // namespace kandro::client
