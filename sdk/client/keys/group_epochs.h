// GroupEpochs: the keys of the encrypted groups, in parts that the key
// manager hands out through it:
// - the keyring (GroupKeyring): each group's card key and epochs, stored and
//   cached, the index of groups with keys, the keys staged for a group being
//   made, the card keys a group had before and what is known of each group
//   being encrypted;
// - the wanted epochs (WantedEpochs) that the open path lacks, and their
//   asking;
// - the sealing and opening of group messages (GroupSealing);
// - the new epochs and card keys, and when they are due (GroupRotation);
// - the epoch packets sealed to members and taken from them, the answers to
//   members' requests and the group entries handed over (EpochPackets).
//
// The records, the device identity and the held packets belong to the key
// manager: the parts reach them through EpochsDirectory; the group chains
// are in the chat keys (GroupChains).
// Who is in each group comes from the group membership.
//
// Thread safety: the keyring and the wanted epochs keep their state on the
// key manager's serial queue. The other parts keep no state: they decide in
// a step of the keyring, within which the directory, the membership and the
// chat keys' group chains are parts of it, and carry out what they decided
// after it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "sdk/client/keys/epoch_packets.h"
#include "sdk/client/keys/epochs_directory.h"
#include "sdk/client/keys/group_keyring.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/group_rotation.h"
#include "sdk/client/keys/group_sealing.h"
#include "sdk/client/keys/keys_queue.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/keys/wanted_epochs.h"

namespace kandro::client {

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
              const KeysQueue& queue, std::shared_ptr<logger::Logger> logger,
              GroupMembership& membership, EpochsDirectory& directory, GroupChains& chains,
              Wiring wiring);
  GroupEpochs(const GroupEpochs&) = delete;
  GroupEpochs& operator=(const GroupEpochs&) = delete;

  GroupKeyring& keyring() { return keyring_; }
  WantedEpochs& wants() { return wants_; }
  GroupSealing& sealing() { return sealing_; }
  GroupRotation& rotation() { return rotation_; }
  EpochPackets& packets() { return packets_; }

 private:
  // The wants come first: the keyring ends them as it stores.
  WantedEpochs wants_;
  GroupKeyring keyring_;
  GroupSealing sealing_;
  GroupRotation rotation_;
  EpochPackets packets_;
};

}  // namespace kandro::client
