// EpochsDirectory: what the group key parts ask of the key directory (the
// records, the device identity and the held packets are the directory's), and
// GroupChains: the group chains kept in the chat keys (the direct sealing's),
// which group messages are sealed and opened with, and the results of that.
//
// Thread safety: each directory call and each chains call is a step on the
// key manager's queue (within a step of the keyring, a part of it); neither
// calls a group key part within it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/held_request.h"
#include "sdk/client/keys/keys_actions.h"

namespace kandro::client {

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

// What the group sealing asks of the chat keys; each call is one step.
class GroupChains {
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

 protected:
  ~GroupChains() = default;
};

// What the group epochs ask of the key directory; each call is one step.
class EpochsDirectory {
 public:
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
  // Runs `work` after `delay` on the manager's timers, outside any step;
  // false (nothing scheduled) once the manager stopped.
  virtual bool later(std::chrono::seconds delay, std::function<void()> work) = 0;
  // Carries out what this part decided; called after its step.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~EpochsDirectory() = default;
};

}  // namespace kandro::client
