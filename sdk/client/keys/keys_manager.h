// DeviceKeyManager: the key manager of one signed-in user on this device. It
// holds the device identity, publishes the account's signed directory record,
// asks the service for the own and the peers' records over the keys frame,
// checks what comes back (signature and rollback guard), keeps the accepted
// peer records in the app's key store and tells the app about them.
//
// It also decides how direct messages leave: the chat keys, and the sealing
// and opening of direct messages with them, the key packets and key requests
// that carry keys between devices and the history hand-over are a part of
// their own (DirectSealing), which reaches the records, the state and the
// held key packets and requests through the manager's SealingDirectory side.
// Outgoing messages held until they can be decided (DirectSendHold) and
// incoming messages held until their key comes (HeldMessages) are parts too;
// the security verdicts the app asks for are the manager's.
//
// Life: create() loads or makes the identity and runs nothing; start() (after
// every ROUTE) asks for the own record and the outstanding peers; stop()
// (client close, or a replacing manager) ends every timer for good.
//
// The verification runs (PeerVerification), device linking (DeviceLinking)
// and the key backup (KeyBackup) are parts of their own, which reach the
// records, the account key and the identity through the manager's
// VerifyDirectory, LinkDirectory and BackupDirectory sides. Of the encrypted
// groups, their keys are the group epochs' (GroupEpochs, through the
// EpochsDirectory side), who is in each is the group membership's
// (GroupMembership), and the sends held until a group's keys let them go are
// GroupSendHold's, which reads the group's keys through the SendHoldDirectory
// side.
//
// Thread safety: every public operation may be called from any thread. One
// mutex (mu_) guards the manager's own state; a part guards its state with
// its own lock. Nothing is sent and no callback is called while mu_ is held:
// the work decided under it is collected in KeysActions and carried out
// after unlock (sends on the calling thread, callbacks through the `async`
// runner); work for a part is handed to it only then, the group keys that a
// hand-over, a backup or a held epoch packet brings first. The one lock
// order: a part's lock, then mu_ (a part calls the directory under its lock;
// the manager never calls such a part under mu_). Of the group parts the
// order is GroupSendHold's lock, the group keyring's, the wanted epochs', the
// direct sealing's (the group chains are in the chat keys), the peer waits'
// (PeerWaits), mu_, then the group membership's; the verification runs,
// linking and the key backup take their lock before the direct sealing's as
// well. The peer waits ask the directory under their lock and take no other
// part's; the users the service answered about are handed to them first
// thing after unlock (run). The direct sealing's work that the manager
// decides under mu_ (held packets whose sender's record came, the held
// messages' keys to ask again) is handed to it right after (run). Some
// parts are leaves, which call nothing while they hold their lock and so are
// asked under mu_ (and under any part's lock) as well: the directory requests
// that wait (DirectoryAsks), the answer throttle (AnswerThrottle), the group
// membership (a changed member list reaches the group epochs after its lock
// is let go), the held direct sends (DirectSendHold) and the held incoming
// messages (HeldMessages); the held key packets and requests (HeldPackets)
// have no lock of their own and are reached under mu_ only. Every timer runs
// on the manager's own TimerQueue over the injected clock; timer bodies take
// the locks themselves.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/call_key_packet.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/link_code.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "pkg/e2ee/sas.h"
#include "pkg/e2ee/signing_key.h"
#include "pkg/frame/records_group.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/answer_throttle.h"
#include "sdk/client/keys/chat_keys.h"
#include "sdk/client/keys/device_linking.h"
#include "sdk/client/keys/direct_sealing.h"
#include "sdk/client/keys/direct_send_hold.h"
#include "sdk/client/keys/directory_asks.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/group_members_record.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/group_send_hold.h"
#include "sdk/client/keys/held_messages.h"
#include "sdk/client/keys/held_packets.h"
#include "sdk/client/keys/held_send.h"
#include "sdk/client/keys/key_backup.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_identity.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/keys/link_message.h"
#include "sdk/client/keys/peer_verification.h"
#include "sdk/client/keys/peer_waits.h"

namespace kandro::client {

// The encryption state of this device.
using E2EEState = std::string;
inline const E2EEState kStateStarting = "starting";
inline const E2EEState kStateNeedsLink = "needs_link";
inline const E2EEState kStateReady = "ready";

// Delays of a failed send and ages of an unanswered request, by try count.
inline constexpr std::chrono::seconds kRetryTable[] = {
    std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)};
inline constexpr std::chrono::seconds kWatchPeriod{10};
inline constexpr std::chrono::seconds kAnswerRetryDelay{5};
inline constexpr int kMaxPutsPerStart = 5;

// The store name under which account seeds that the service made this device
// give up are kept (a JSON list), so that no account key is ever lost.
inline constexpr std::string_view kDroppedAccountsName = "dropped_accounts";

// Where the key manager's events go; each runs through `async`, off the lock.
struct KeysWiring {
  std::function<void(std::function<void()>)> async;  // empty: run at once
  std::function<void(const E2EEState&)> onState;
  std::function<void(const std::string& user, const std::string& event)> onPeer;
  std::function<void(const std::string& user)> onPeerRecord;
  std::function<void(const std::string& text, int64_t value)> onError;
  std::function<void()> onCreated;

  // Direct messages. Each may be empty (then that step does nothing).
  std::function<bool()> helloSeen;   // a server HELLO arrived
  std::function<bool()> serverE2EE;  // the HELLO announced "e2ee"
  // Sends an unsealed control message (a key packet or key request).
  std::function<Status(const std::string& target, const std::string& kind,
                       std::span<const uint8_t> body)>
      sendPlain;
  // Hands an opened message (header JSON, 0x1E, body) to the message
  // listeners, on the calling thread.
  std::function<void(std::vector<uint8_t> payload)> deliver;
  std::function<void(const frame::MessageHeader&, const std::vector<uint8_t>& payload)> onPending;
  std::function<void(const std::string& user, const std::string& messageID)> onLost;
  // Sends the held outgoing messages again (the client's flush).
  std::function<void()> onDecidable;
  std::function<void(const std::vector<std::string>& messageIDs)> onHeldExpired;
  // An incoming "e2e_call" message (a call-key packet), handed on outside
  // the lock on the thread that delivers it. Empty: such messages are dropped.
  std::function<void(const frame::MessageHeader&, std::span<const uint8_t> body)> onCallKey;

  // Renews the keys of every encrypted group after devices were removed from
  // the own record; run on its own background task by the caller of
  // keepDevices. Empty: nothing is renewed.
  std::function<void()> renewGroups;

  // New keys for encrypted groups' held messages (a sender's record or an
  // epoch arrived): the group part opens its held messages again.
  std::function<void()> onGroupKeys;
  // A group's stored keys changed through an accepted epoch packet; called
  // outside the lock, after onGroupKeys.
  std::function<void(const std::string& group)> onGroupKeysChanged;
  // Asks the service whether a group just come into is encrypted (its info;
  // the reply reaches noteEncryptedGroup). Empty: nothing is asked.
  std::function<void(const std::string& group)> askGroupState;
  // Held group sends given up: the group's epoch never came.
  std::function<void(const std::vector<std::string>& messageIDs)> onGroupSendsExpired;
  // Reads a group's full member list into the group membership (setGroupMembers
  // or fetchFailed); run through `async`. Empty: lists are never read.
  std::function<void(const std::string& group)> fetchMembers;
  // Starts renewing the group's epoch when it is too old (called, off the
  // lock, for every group message sealed). Empty: epochs never age out.
  std::function<void(const std::string& group)> renewIfOld;

  // Missing group epochs (keys_group_wants.cpp): asks a want's sender for
  // its epoch (called off the lock, on a task of `async`), and hands an
  // incoming "e2e_epochreq" (header, a private copy of the body) to the
  // answering side. Empty: nothing is asked, requests are dropped.
  std::function<void(const EpochWant& want)> askEpoch;
  std::function<void(const frame::MessageHeader&, std::vector<uint8_t> body)> onEpochRequest;

  // Key backup events (event, value) and verification run events.
  std::function<void(const std::string& event, int64_t value)> onBackup;
  std::function<void(const std::string& peer, const std::string& id, const std::string& event,
                     const std::vector<e2ee::SASPiece>& pieces)>
      onVerify;
};

inline constexpr std::chrono::minutes kRecheckPeerAfter{20};

class DeviceKeyManager final : public KeyManager,
                               public std::enable_shared_from_this<DeviceKeyManager>,
                               private VerifyDirectory,
                               private LinkDirectory,
                               private BackupDirectory,
                               private SendHoldDirectory,
                               private EpochsDirectory,
                               private SealingDirectory,
                               private WaitsDirectory {
 public:
  // Loads or makes the identity of `user` (see loadOrMakeIdentity); any
  // error leaves the store as it was and no manager is made.
  static Result<std::shared_ptr<DeviceKeyManager>> create(
      const std::string& user, const std::string& session, std::shared_ptr<E2EEStore> store,
      std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
      std::shared_ptr<logger::Logger> logger, KeysWiring wiring);
  ~DeviceKeyManager() override;
  DeviceKeyManager(const DeviceKeyManager&) = delete;
  DeviceKeyManager& operator=(const DeviceKeyManager&) = delete;

  void start() override;
  void stop() override;
  void handle(const frame::KeysResponse& answer) override;
  // Asks these peers' records with try 0.
  void refreshPeers(const std::vector<std::string>& users);

  E2EEState state() const;
  std::string user() const { return user_; }
  e2ee::Bytes deviceId() const;
  bool holdsAccountKey() const override;
  // The accepted own record, if any.
  std::optional<e2ee::Record> ownRecord() const;
  // A copy of a peer's state (cache or store), if any.
  std::optional<E2EEPeer> peerState(const std::string& user);
  // Timers armed and not fired yet.
  size_t pendingTimers() const { return timers_.pending(); }
  // Outstanding requests, by kind.
  size_t outstanding(const std::string& kind) const;

  // Seals a direct message, holds it, lets it pass unsealed, or fails
  // (keys_outgoing.cpp). The caller holds the client's encrypted-send lock.
  Result<Sealed> e2eeSeal(frame::MessageHeader& header, std::span<const uint8_t> body) override;
  // Group messages: held by GroupSendHold while the group's held list is not
  // empty or a new epoch is due after a removal (at most 256 per group);
  // otherwise sealed by GroupEpochs (an encrypted group's with its clear
  // part; a plain group's passes unchanged).
  Result<bool> holdGroupSend(const frame::MessageHeader& header,
                             std::span<const uint8_t> body) override;
  Result<std::vector<uint8_t>> sealGroupMessage(frame::MessageHeader& header,
                                                std::span<const uint8_t> body) override;
  // Routes key packets and requests, opens sealed messages and holds the
  // ones whose key is missing (keys_incoming.cpp).
  bool e2eeIncoming(frame::Frame& f) override;

  // The held outgoing direct messages and their flush (direct_send_hold.h).
  DirectSendHold& directSends() { return directSends_; }

  // The chat keys and the direct messages sealed and opened with them, and
  // the payloads the app hands back from the pending callback
  // (direct_sealing.h).
  DirectSealing& directSealing() { return sealing_; }
  // How a delivered direct message was protected, and how traffic with a
  // peer is ("keys_security.cpp").
  std::string messageSecurity(const frame::MessageHeader& header);
  std::string peerEncryption(const std::string& peer, bool ask);
  // The held incoming messages (held_messages.h).
  const HeldMessages& heldMessages() const { return held_; }

  // Linking a new device of the account (device_linking.h). Never log the
  // link code's text: its secret proves a link packet.
  DeviceLinking& linking() { return linking_; }
  // Takes an account key that came by another road (a 32-byte seed).
  Status importAccountKey(std::span<const uint8_t> seed);

  // Account-level changes of the own record (keys_account.cpp). A key reset
  // makes a new account key and a record listing only this device; the
  // password goes to the service with the record and nowhere else.
  Status resetKeys(const std::string& password);
  // Keeps this device and the listed ones; the number removed.
  Result<size_t> keepDevices(const std::vector<e2ee::Bytes>& devices);
  // Takes this device out of the own record; false when nothing changed.
  bool leave();
  // Forgets a peer's stored keys; its record is fetched afresh when needed.
  void forgetPeer(const std::string& user);
  // The key backup and codeword, and whether a backup secret is held
  // (key_backup.h).
  KeyBackup& backup() { return backup_; }

  // Verification runs with a peer, the safety code of a chat and whether
  // the peer's current account key is the one verified (peer_verification.h).
  PeerVerification& verification() { return verification_; }

  // The wired renewal of every encrypted group's keys (may be empty).
  const std::function<void()>& renewGroups() const { return wiring_.renewGroups; }

 private:
  DeviceKeyManager(std::string user, E2EEIdentity id, e2ee::KEMKey kem, e2ee::SigningKey sig,
                   std::optional<e2ee::SigningKey> account, std::shared_ptr<E2EEStore> store,
                   std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
                   std::shared_ptr<logger::Logger> logger, KeysWiring wiring);

  // Runs what was decided under the lock; call without mu_.
  void run(KeysActions actions);
  void runMessages(KeysActions& actions);
  // Debug line "e2ee ..." through the client's logger.
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});

  // All below: mu_ held.
  void startLocked(KeysActions& a);
  Status saveIdentity();
  void setState(const E2EEState& s, KeysActions& a);
  e2ee::Device me() const;
  void askOwn(int tries, KeysActions& a);
  void askPeersTry(const std::vector<std::string>& users, int tries, KeysActions& a);
  // Asks `users` again with try 0 after `delay`, leaving out those already
  // waiting for a re-ask.
  void reaskLater(std::chrono::seconds delay, const std::vector<std::string>& users);
  // Records a request gone out with the directory asks and arms the watch.
  void expect(const std::string& id, const std::string& kind, const std::vector<std::string>* users,
              int tries);
  void askLater(int tries, const std::string& kind, const Error& err, KeysActions::Ask retry);
  void sendFailed(const std::string& id, KeysActions::Ask ask, const Error& err);
  // Arms the watch while requests or sends wait; `heldSends`: group sends
  // wait at a group's entry.
  void armWatch(bool heldSends = false);
  void watch();
  void after(std::chrono::seconds delay, std::function<void(KeysActions&)> work);

  void publish(uint32_t epoch, uint64_t version, std::vector<e2ee::Device> devices, KeysActions& a);
  void noRecord(uint32_t minEpoch, KeysActions& a);
  void takeOwnRecord(const std::string& raw, KeysActions& a);
  void peerRecord(const std::string& raw, const std::set<std::string>& asked, KeysActions& a);
  void notifyPeer(const std::string& user, const std::string& event, KeysActions& a);
  std::shared_ptr<E2EEPeer> peer(const std::string& user);
  Status savePeer(const std::string& user, std::shared_ptr<E2EEPeer> state);
  // Saves whose failure only costs a later repeat are logged and passed over.
  void noteSave(const Status& s, std::string_view what);
  // Gives up the held account key: its seed is kept under the dropped-accounts
  // name first; false (nothing dropped) when that copy cannot be saved.
  bool dropAccountKey(const char* why);

  // The verified record of a user (the own one for this user), if known.
  const e2ee::Record* recordOf(const std::string& user);

  // Outgoing (keys_outgoing.cpp).
  // Holds a message in the direct sends, with its debug line.
  Status holdSend(const frame::MessageHeader& header, std::span<const uint8_t> body,
                  std::string_view reason);
  void decidable(KeysActions& a);
  std::vector<std::string> heldPeers();
  void giveUpHeldSends(KeysActions& a);

  // Incoming (keys_incoming.cpp).
  void findLost(const std::string& user, KeysActions& a);

  // What the direct sealing asks of the directory (keys_outgoing.cpp,
  // keys_sealing_directory.cpp); each takes mu_.
  Result<SendPlan> planSend(const frame::MessageHeader& header, std::span<const uint8_t> body,
                            bool helloSeen, bool serverE2EE, KeysActions& a) override;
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
  void inBackground(KeysActions work, KeysActions& a) override;
  // mu_ held. The held key packets and requests of `user`, whose record
  // came, taken out for the direct sealing (KeysActions::Resume); with
  // `thenLost`, the held messages of `user` no key will come for are marked
  // after them.
  void retryRequests(const std::string& user, KeysActions& a, bool thenLost = false);

  // What linking asks of the directory (keys_link_directory.cpp); each
  // takes mu_.
  bool mayLink() override;
  Result<e2ee::LinkPacket> sealAccountKey(const e2ee::LinkCode& code,
                                          const LinkMessage& offer) override;
  void deviceLinked(const e2ee::Bytes& device, const LinkMessage& offer, KeysActions& a) override;
  Status adoptLinked(const e2ee::LinkedKeys& linked, KeysActions& a) override;
  void carryOut(KeysActions a) override;
  // mu_ held. Takes an account key into use (the link code is then done
  // with: KeysActions::linkCodeDone).
  Status adoptAccountKey(const e2ee::SigningKey& key, KeysActions& a);
  // What the key backup asks of the directory (keys_backup_directory.cpp);
  // each takes mu_.
  BackupStanding backupStanding() override;
  Status changeBackupSecrets(const std::function<void(BackupSecrets&)>& change) override;
  Result<e2ee::Backup> backupRecord(const e2ee::Backup* previous, uint64_t version) override;
  void sendBackupKeys(KeysActions& a) override;
  std::optional<e2ee::BackupSecret> openBackupKeys(const frame::MessageHeader& header,
                                                   std::span<const uint8_t> body) override;
  Status adoptBackup(const e2ee::Backup& record, e2ee::BackupSecret secret, uint64_t version,
                     KeysActions& a) override;

  // What the verification runs ask of the directory (keys_verify_directory.cpp);
  // each takes mu_.
  Standing standing(const std::string& user) override;
  StoredKeys storedKeys(const std::string& user) override;
  bool markVerified(const std::string& peer, const e2ee::Bytes& account) override;
  void askPeers(const std::vector<std::string>& users) override;

  // The answer to a key reset (keys_account.cpp).
  void takeResetAnswer(const frame::KeysResponse& ans, KeysActions& a);

  const std::string user_;
  const std::shared_ptr<E2EEStore> store_;
  const std::shared_ptr<KeysSender> send_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  const KeysWiring wiring_;

  mutable std::mutex mu_;
  E2EEIdentity id_;
  std::optional<e2ee::SigningKey> account_;
  std::optional<e2ee::KEMKey> kem_;
  std::optional<e2ee::SigningKey> sig_;
  E2EEState state_ = kStateStarting;
  std::optional<e2ee::Record> own_;
  std::map<std::string, std::shared_ptr<E2EEPeer>> peers_;
  std::map<std::string, concurrency::TimePoint> checked_;
  concurrency::TimerQueue::TimerId watchTimer_ = 0;
  bool stopped_ = false;
  int puts_ = 0;
  bool creating_ = false;
  bool left_ = false;

  // The key requests and the key packets (with history parts and epoch
  // packets) that wait for their sender's record.
  HeldPackets waiting_;

  std::optional<e2ee::SigningKey> reset_;

  // The parts, each with its own lock (taken before mu_, never while it is
  // held): the verification runs, device linking and the key backup.
  PeerVerification verification_;
  DeviceLinking linking_;
  KeyBackup backup_;
  // The leaves, taken under mu_ too: the directory requests that wait (the
  // automatic asks leave a user alone while they say a request asks for them,
  // so that a peer has one chain of asks at a time), the answer throttle, who
  // is in each group, the held direct sends and the held incoming messages.
  DirectoryAsks directoryAsks_;
  AnswerThrottle answered_;
  GroupMembership membership_;
  DirectSendHold directSends_;
  HeldMessages held_;
  // The chat keys and what is sealed and opened with them: a part with its
  // own lock, taken before mu_ (it asks the directory under it).
  DirectSealing sealing_;
  // The tasks waiting for an answer about a peer: a part with its own lock,
  // taken before mu_ and after the direct sealing's; the users answered
  // about reach it after unlock (KeysActions::answered).
  PeerWaits waits_;

  // --- calls: call keys and waits for a peer's record (keys_calls.cpp) ---
 public:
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
  bool holdsRecordOf(const std::string& user);
  // Asks early for an encrypted call's caller, unless a recent answer makes
  // that needless.
  void askAboutCaller(const std::string& caller);
  // The waits for the next answer about a peer's record, of a call's set-up
  // and of the group work (peer_waits.h).
  PeerWaits& peerWaits() { return waits_; }

 private:
  // mu_ held.
  void askPeerOnce(const std::string& peer, KeysActions& a);
  // What the waits ask of the directory (keys_calls.cpp); each takes mu_.
  bool mustWait(const std::string& peer, concurrency::Duration freshness, bool firstWaiter,
                KeysActions& a) override;
  std::vector<std::string> withRecords(const std::vector<std::string>& users) override;

  // --- encrypted groups: their keys (group_epochs.h), who is in each
  // (group_membership.h) and the sends held for them (group_send_hold.h) ---
 public:
  GroupEpochs& groupEpochs() { return epochs_; }
  GroupMembership& membership() { return membership_; }
  GroupSendHold& groupSends() { return sendHold_; }

 private:
  // What the held group sends ask of the manager
  // (keys_send_hold_directory.cpp); each takes mu_.
  GroupStanding sendStanding(const std::string& group) override;
  void watchHeldSends() override;
  void heldSendsLeft(bool held) override;
  // What the group epochs ask of the manager (keys_epochs_directory.cpp);
  // each takes mu_.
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
  // A sender's record or an epoch is missing for a held group message.
  bool groupWaiting_ = false;
  GroupSendHold sendHold_;
  GroupEpochs epochs_;

  // Last: its thread runs timer bodies that use the fields above, and it is
  // stopped before any of them goes.
  concurrency::TimerQueue timers_;
};

}  // namespace kandro::client
