// DeviceKeyManager: the key manager of one signed-in user on this device, a
// thin owner of its parts. The directory (KeyDirectory) holds the device
// identity and the account key, the own and the peers' directory records and
// the requests to the service over the keys frame; it checks what comes back
// (signature and rollback guard), keeps the accepted peer records in the
// app's key store and tells the app about them.
//
// The other parts: the chat keys, and the sealing and opening of direct
// messages with them, the key packets and key requests that carry keys
// between devices and the history hand-over (DirectSealing); the outgoing
// messages held until they can be decided (DirectSendHold) and the incoming
// messages held until their key comes (HeldMessages); the verification runs
// (PeerVerification), device linking (DeviceLinking) and the key backup
// (KeyBackup); of the encrypted groups, their keys (GroupEpochs), who is in
// each (GroupMembership) and the sends held until a group's keys let them go
// (GroupSendHold); and the waits for the next answer about a peer
// (PeerWaits). A part reaches the directory through its side
// (key_directory_sides.h), never the whole manager; the client reaches the
// call keys and the account changes through theirs (callKeys(), account()).
// The manager wires the parts to each other and to the app's events
// (keys_wiring.h) and carries out what they decide.
//
// Life: create() loads or makes the identity and runs nothing; start() (after
// every ROUTE) asks for the own record and the outstanding peers; stop()
// (client close, or a replacing manager) ends every timer for good.
//
// Thread safety: every public operation may be called from any thread. The
// directory, with the parts it keeps (the directory requests that wait, the
// answer throttle, the held direct sends and incoming messages, the held key
// packets and requests, the peer records and the peer waits' list), and
// every other part keep their state on the manager's serial queue
// (KeysQueue, queue_): each of their operations is one step on it, and a
// turn taken within a step is a part of it. Nothing is sent, no callback is
// called and nothing is waited for within a step: the work decided is
// collected in KeysActions and carried out after it (run: sends on the
// calling thread, callbacks through the `async` runner); work for a part is
// handed to it only then, the group keys that a hand-over, a backup or a
// held epoch packet brings first. The users the service answered about are
// handed to the peer waits first thing after the step (run); the direct
// sealing's work that the directory decides (held packets whose sender's
// record came, the held messages' keys to ask again) right after. Every
// timer runs on the manager's own TimerQueue over the injected clock; timer
// bodies take their turn themselves.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/logger/logger.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/device_linking.h"
#include "sdk/client/keys/direct_sealing.h"
#include "sdk/client/keys/direct_send_hold.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/group_membership.h"
#include "sdk/client/keys/group_send_hold.h"
#include "sdk/client/keys/held_messages.h"
#include "sdk/client/keys/key_backup.h"
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_queue.h"
#include "sdk/client/keys/keys_wiring.h"
#include "sdk/client/keys/peer_verification.h"
#include "sdk/client/keys/peer_waits.h"

namespace kandro::client {

class DeviceKeyManager final : public KeyManager,
                               public std::enable_shared_from_this<DeviceKeyManager>,
                               private KeysRunner {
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
  // Every keys answer, matched to the request it answers (keys_answers.cpp).
  void handle(const frame::KeysResponse& answer) override;

  // The identity, the records, the device's state and the asks for records
  // (key_directory.h).
  KeyDirectory& directory() { return directory_; }
  // Timers armed and not fired yet.
  size_t pendingTimers() const { return timers_.pending(); }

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

  // The held outgoing direct messages and their flush (direct_send_hold.h),
  // each call taken in one step of the directory.
  struct HeldSends {
    KeyDirectory& directory;
    std::vector<std::string> waitingIDs() const { return directory.heldSendIds(); }
    std::vector<HeldSend> takeWaiting() { return directory.takeHeldSends(); }
    size_t settleFlushed(const std::vector<HeldSend>& taken) {
      return directory.settleFlushedSends(taken);
    }
    void endFlush() { directory.endSendFlush(); }
  };
  HeldSends directSends() { return HeldSends{directory_}; }
  // The chat keys and the direct messages sealed and opened with them, and
  // the payloads the app hands back from the pending callback
  // (direct_sealing.h).
  DirectSealing& directSealing() { return sealing_; }
  // How a delivered message was protected (keys_security.cpp).
  std::string messageSecurity(const frame::MessageHeader& header);
  // The held incoming messages (held_messages.h), read in one step of the
  // directory.
  struct HeldList {
    const KeyDirectory& directory;
    std::vector<std::string> ids() const { return directory.heldMessageIds(); }
  };
  HeldList heldMessages() const { return HeldList{directory_}; }

  // Linking a new device of the account (device_linking.h). Never log the
  // link code's text: its secret proves a link packet.
  DeviceLinking& linking() { return linking_; }
  // The account-level changes of the own record.
  ForAccount& account() { return account_; }
  // The key backup and codeword, and whether a backup secret is held
  // (key_backup.h).
  KeyBackup& backup() { return backup_; }
  // Verification runs with a peer, the safety code of a chat and whether
  // the peer's current account key is the one verified (peer_verification.h).
  PeerVerification& verification() { return verification_; }
  // The wired renewal of every encrypted group's keys (may be empty).
  const std::function<void()>& renewGroups() const { return wiring_.renewGroups; }

  // The call keys, and the waits for the next answer about a peer's record,
  // of a call's set-up and of the group work (peer_waits.h).
  ForCalls& callKeys() { return calls_; }
  PeerWaits& peerWaits() { return waits_; }

  // The encrypted groups: their keys (group_epochs.h), who is in each
  // (group_membership.h) and the sends held for them (group_send_hold.h).
  GroupEpochs& groupEpochs() { return epochs_; }
  GroupMembership& membership() { return membership_; }
  GroupSendHold& groupSends() { return sendHold_; }

 private:
  DeviceKeyManager(std::string user, E2EEIdentity id, e2ee::KEMKey kem, e2ee::SigningKey sig,
                   std::optional<e2ee::SigningKey> account, std::shared_ptr<E2EEStore> store,
                   std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
                   std::shared_ptr<logger::Logger> logger, KeysWiring wiring);

  // Runs what was decided under the locks; call with none held.
  void run(KeysActions actions);
  void runMessages(KeysActions& actions);

  // How the directory's work is carried out (key_directory.h).
  void sealingStep(const std::function<void()>& decide, KeysActions& a) override;
  void carryOut(KeysActions a) override;
  void inBackground(KeysActions work, KeysActions& a) override;
  void watched(KeysActions a) override;

  const std::shared_ptr<KeysSender> send_;
  const std::shared_ptr<logger::Logger> logger_;
  const KeysWiring wiring_;

  // The serial queue of the directory and of the parts that keep their state
  // on it (see above).
  KeysQueue queue_;
  KeyDirectory directory_;
  // The directory's sides, one per part that reaches it.
  ForSealing forSealing_;
  ForWaits forWaits_;
  ForVerification forVerification_;
  ForLinking forLinking_;
  ForBackup forBackup_;
  ForGroups forGroups_;
  ForCalls calls_;
  ForAccount account_;

  // The parts, all on queue_ (see above).
  PeerVerification verification_;
  DeviceLinking linking_;
  KeyBackup backup_;
  GroupMembership membership_;
  DirectSealing sealing_;
  PeerWaits waits_;
  GroupSendHold sendHold_;
  GroupEpochs epochs_;

  // Last: its thread runs timer bodies that use the fields above, and it is
  // stopped before any of them goes.
  concurrency::TimerQueue timers_;
};

}  // namespace kandro::client
