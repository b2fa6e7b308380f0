// The key directory's sides: one small face of the directory per part, which
// is all the part sees of it. Each operation that reads or changes the
// directory takes its turn on the key manager's queue (KeysQueue) itself
// and decides in it; the work it decides is carried out after it, by the
// caller or through the directory's KeysRunner. A side that also reaches
// another part (the chat keys for a hand-over or a backup, the group epochs
// for a group's standing) does so in that part's own steps on the same
// queue (keys_manager.h).
//
// ForCalls and ForAccount are the sides the client itself uses: the call
// keys, and the account-level changes of the own record.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "pkg/e2ee/call_key_packet.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/device_linking.h"
#include "sdk/client/keys/direct_sealing.h"
#include "sdk/client/keys/epochs_directory.h"
#include "sdk/client/keys/group_send_hold.h"
#include "sdk/client/keys/key_backup.h"
#include "sdk/client/keys/peer_verification.h"
#include "sdk/client/keys/peer_waits.h"

namespace kandro::client {

class KeyDirectory;
class GroupEpochs;

// The direct sealing's side (keys_sealing_directory.cpp; how a direct
// message leaves is decided in keys_outgoing.cpp).
class ForSealing final : public SealingDirectory {
 public:
  explicit ForSealing(KeyDirectory& directory) : directory_(directory) {}

  Result<SendPlan> planSend(const frame::MessageHeader& header, std::span<const uint8_t> body,
                            bool helloSeen, bool serverE2EE, KeysActions& a) override;
  bool readyToSeal() override;
  std::optional<e2ee::Device> deviceOrWait(const frame::MessageHeader& header,
                                           std::span<const uint8_t> body,
                                           std::span<const uint8_t> device, HeldKind kind,
                                           std::string_view why, KeysActions& a) override;
  std::optional<e2ee::Device> knownDevice(const std::string& user,
                                          std::span<const uint8_t> device) override;
  std::optional<e2ee::Device> groupSender(const std::string& sender,
                                          std::span<const uint8_t> device, KeysActions& a) override;
  void markLost(const std::string& user, KeysActions& a) override;
  void askRecords(const std::vector<std::string>& users, KeysActions& a) override;
  bool holdMessage(HeldMessages::Message m) override;
  bool holdsMessage(const std::string& messageID, const std::string& sender) override;
  std::vector<HeldMessages::Message> heldOpenedBy(const std::set<std::string>& keys) override;
  void dropHeld(const std::vector<std::pair<std::string, std::string>>& opened) override;
  std::vector<frame::MessageHeader> heldHeaders() override;
  bool answeredLately(const std::string& name) override;
  void noteAnswered(const std::string& name) override;
  void inBackground(KeysActions work, KeysActions& a) override;
  void carryOut(KeysActions a) override;

 private:
  KeyDirectory& directory_;
};

// The peer waits' side (keys_calls.cpp).
class ForWaits final : public WaitsDirectory {
 public:
  explicit ForWaits(KeyDirectory& directory) : directory_(directory) {}

  void serially(const std::function<void()>& step) override;
  bool mustWait(const std::string& peer, concurrency::Duration freshness, bool firstWaiter,
                KeysActions& a) override;
  std::vector<std::string> withRecords(const std::vector<std::string>& users) override;
  void carryOut(KeysActions a) override;

 private:
  KeyDirectory& directory_;
};

// The verification runs' side (keys_verify_directory.cpp).
class ForVerification final : public VerifyDirectory {
 public:
  explicit ForVerification(KeyDirectory& directory) : directory_(directory) {}

  Standing standing(const std::string& user) override;
  StoredKeys storedKeys(const std::string& user) override;
  bool markVerified(const std::string& peer, const e2ee::Bytes& account) override;
  void askPeers(const std::vector<std::string>& users) override;

 private:
  KeyDirectory& directory_;
};

// Device linking's side (keys_link_directory.cpp): the chat and group keys
// are handed over to a linked device.
class ForLinking final : public LinkDirectory {
 public:
  ForLinking(KeyDirectory& directory, DirectSealing& sealing, GroupEpochs& epochs)
      : directory_(directory), sealing_(sealing), epochs_(epochs) {}

  bool holdsAccountKey() const override;
  bool mayLink() override;
  Result<e2ee::LinkPacket> sealAccountKey(const e2ee::LinkCode& code,
                                          const LinkMessage& offer) override;
  void deviceLinked(const e2ee::Bytes& device, const LinkMessage& offer, KeysActions& a) override;
  Status adoptLinked(const e2ee::LinkedKeys& linked, KeysActions& a) override;
  void carryOut(KeysActions a) override;

 private:
  KeyDirectory& directory_;
  DirectSealing& sealing_;
  GroupEpochs& epochs_;
};

// The key backup's side (keys_backup_directory.cpp): the chat and group
// keys go into the record and come back from a restore.
class ForBackup final : public BackupDirectory {
 public:
  ForBackup(KeyDirectory& directory, DirectSealing& sealing, GroupEpochs& epochs)
      : directory_(directory), sealing_(sealing), epochs_(epochs) {}

  BackupStanding backupStanding() override;
  Status changeBackupSecrets(const std::function<void(BackupSecrets&)>& change) override;
  Result<e2ee::Backup> backupRecord(const e2ee::Backup* previous, uint64_t version) override;
  void sendBackupKeys(KeysActions& a) override;
  std::optional<e2ee::BackupSecret> openBackupKeys(const frame::MessageHeader& header,
                                                   std::span<const uint8_t> body) override;
  Status adoptBackup(const e2ee::Backup& record, e2ee::BackupSecret secret, uint64_t version,
                     KeysActions& a) override;
  void carryOut(KeysActions a) override;

 private:
  KeyDirectory& directory_;
  DirectSealing& sealing_;
  GroupEpochs& epochs_;
};

// The side of the encrypted groups: of the held group sends
// (keys_send_hold_directory.cpp) and of the group epochs
// (keys_epochs_directory.cpp).
class ForGroups final : public SendHoldDirectory, public EpochsDirectory {
 public:
  ForGroups(KeyDirectory& directory, GroupEpochs& epochs)
      : directory_(directory), epochs_(epochs) {}

  GroupStanding sendStanding(const std::string& group) override;
  void watchHeldSends() override;
  void heldSendsLeft(bool held) override;

  Result<EpochSeal> sealEpochsTo(const std::string& group, const std::string& reason,
                                 std::span<const uint8_t> card,
                                 const std::vector<e2ee::EpochKey>& epochs,
                                 const std::vector<std::string>& members, KeysActions& a) override;
  Result<std::vector<e2ee::EpochPacket>> sealEpochsFor(const std::string& group,
                                                       const std::string& reason,
                                                       std::span<const uint8_t> card,
                                                       const std::vector<e2ee::EpochKey>& epochs,
                                                       const e2ee::Recipient& to) override;
  bool readyToSeal() override;
  std::optional<e2ee::Device> recordDevice(const std::string& user, std::span<const uint8_t> device,
                                           KeysActions& a) override;
  std::optional<e2ee::Device> senderOrHold(const frame::MessageHeader& header,
                                           std::span<const uint8_t> body, const std::string& group,
                                           std::span<const uint8_t> device,
                                           concurrency::TimePoint at, KeysActions& a) override;
  void holdEpochPacket(const frame::MessageHeader& header, std::span<const uint8_t> body,
                       const std::string& group, concurrency::TimePoint at) override;
  std::vector<HeldRequest> takeHeldEpochs(const std::string& group) override;
  Result<e2ee::EpochContents> openEpochPacket(const e2ee::EpochPacket& packet,
                                              const std::string& sender,
                                              std::span<const uint8_t> senderSig) override;
  bool answerOnce(const std::string& name) override;
  bool later(std::chrono::seconds delay, std::function<void()> work) override;
  void carryOut(KeysActions a) override;

 private:
  KeyDirectory& directory_;
  GroupEpochs& epochs_;
};

// The key manager's part in call encryption (keys_calls.cpp): the devices a
// call key is sealed to, sealing it with this device's keys, checking and
// opening an incoming call-key packet and the early questions about a
// caller. The call state itself lives with the calls; nothing here holds a
// call lock.
class ForCalls {
 public:
  explicit ForCalls(KeyDirectory& directory) : directory_(directory) {}

  // The devices of the peer's verified record; none without a record, and
  // then the record is asked for.
  std::optional<std::vector<e2ee::Device>> callKeyDevices(const std::string& peer);
  // A call key sealed to these devices of the peer by this device (one packet
  // per 200 devices).
  Result<std::vector<e2ee::CallKeyPacket>> sealCallKey(const std::string& callID,
                                                       const std::string& peer,
                                                       const std::vector<e2ee::Device>& devices,
                                                       uint32_t ownWire,
                                                       std::span<const uint8_t> key);
  enum class CallKeyOutcome { Opened, WaitsForRecord, NotForThisDevice, Refused };
  struct CallKeyOpening {
    CallKeyOutcome outcome = CallKeyOutcome::Refused;
    e2ee::SecretBytes key;
    Error err;
  };
  // Checks and opens a call-key packet from `sender` with the signing key of
  // the sending device in the sender's verified record. Without the record or
  // that device the record is asked for (WaitsForRecord).
  CallKeyOpening openCallKey(const std::string& sender, const e2ee::CallKeyPacket& packet);
  // Asks early for an encrypted call's caller, unless a recent answer makes
  // that needless.
  void askAboutCaller(const std::string& caller);

 private:
  KeyDirectory& directory_;
};

// Account-level changes of the own record (keys_account.cpp). A key reset
// makes a new account key and a record listing only this device; the
// password goes to the service with the record and nowhere else.
class ForAccount {
 public:
  explicit ForAccount(KeyDirectory& directory) : directory_(directory) {}

  Status resetKeys(const std::string& password);
  // Keeps this device and the listed ones; the number removed.
  Result<size_t> keepDevices(const std::vector<e2ee::Bytes>& devices);
  // Takes this device out of the own record; false when nothing changed.
  bool leave();
  // Forgets a peer's stored keys; its record is fetched afresh when needed.
  void forgetPeer(const std::string& user);
  // Takes an account key that came by another road (a 32-byte seed).
  Status importAccountKey(std::span<const uint8_t> seed);

 private:
  KeyDirectory& directory_;
};

}  // namespace kandro::client
