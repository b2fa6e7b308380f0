// GroupSealing: sealing and opening the messages of encrypted groups with the
// epochs' sender keys. Every member device derives any sender device's chain
// from the epoch key, so no sender key is sent; every group message is signed
// by the sending device. The chains live in the key manager's chat keys
// (GroupChains); an epoch a message needs and this device lacks becomes a
// want.
//
// Thread safety: every operation may be called from any thread; the part has
// no state of its own. It reads the keys in a step of the keyring, seals and
// opens with the chains within it, and carries out the work that brought
// through the directory after it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/epochs_directory.h"
#include "sdk/client/keys/group_keyring.h"
#include "sdk/client/keys/wanted_epochs.h"

namespace kandro::client {

class GroupSealing {
 public:
  // `renewIfOld` starts renewing the group's epoch when it is too old.
  GroupSealing(GroupKeyring& keyring, WantedEpochs& wants, GroupChains& chains,
               EpochsDirectory& directory,
               std::function<void(const std::string& group)> renewIfOld);
  GroupSealing(const GroupSealing&) = delete;
  GroupSealing& operator=(const GroupSealing&) = delete;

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

 private:
  GroupKeyring& keyring_;
  WantedEpochs& wants_;
  GroupChains& chains_;
  EpochsDirectory& directory_;
  const std::function<void(const std::string& group)> renewIfOld_;
};

}  // namespace kandro::client
