// KeyDirectory: the key manager's directory of one signed-in user on this
// device. It holds the device identity and the account key, publishes the
// account's signed directory record, asks the service for the own and the
// peers' records (Asking), checks what comes back (signature and rollback
// guard), keeps the accepted peer records in the app's key store
// (PeerRecords) and decides the device's state from the own record. The key
// packets and requests waiting for a sender's record and what it makes of
// the held direct sends and incoming messages are its Holds.
//
// The parts reach it through their sides (key_directory_sides.h): small faces
// of the directory, one per part, which read and change its state in steps
// on the key manager's queue.
//
// Thread safety: every public operation may be called from any thread and
// is one step on the key manager's serial queue (KeysQueue), taken by the
// operation itself. Nothing is sent and no callback is called within a step:
// the work decided in it is collected in KeysActions and carried out after
// it by the manager (KeysRunner). Within a step only what lives on the queue
// as well (the group membership, the wanted epochs) is asked
// (keys_manager.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"
#include "pkg/frame/records_account.h"
#include "sdk/client/keys/answer_throttle.h"
#include "sdk/client/keys/direct_sealing.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_asking.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_holds.h"
#include "sdk/client/keys/keys_identity.h"
#include "sdk/client/keys/keys_queue.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/keys/keys_wiring.h"
#include "sdk/client/keys/peer_records.h"

namespace kandro::client {

// Delays of a failed send and ages of an unanswered request, by try count.
inline constexpr std::chrono::seconds kRetryTable[] = {
    std::chrono::seconds(10), std::chrono::seconds(30), std::chrono::seconds(60)};
inline constexpr std::chrono::seconds kWatchPeriod{10};
inline constexpr std::chrono::seconds kAnswerRetryDelay{5};
inline constexpr int kMaxPutsPerStart = 5;
inline constexpr std::chrono::minutes kRecheckPeerAfter{20};

// The store name under which account seeds that the service made this device
// give up are kept (a JSON list), so that no account key is ever lost.
inline constexpr std::string_view kDroppedAccountsName = "dropped_accounts";

// How the work decided in a step of the directory is carried out once the
// step is over: the key manager's, which hands each part its share.
class KeysRunner {
 public:
  virtual ~KeysRunner() = default;
  // Runs `decide` (which takes a turn on the queue) as one step of the
  // direct sealing: the held packets it lets go are taken in the same step.
  virtual void sealingStep(const std::function<void()>& decide, KeysActions& a) = 0;
  virtual void carryOut(KeysActions a) = 0;
  // Carries out the message work of `work` on a task of its own (added to
  // `a`), while the manager lives.
  virtual void inBackground(KeysActions work, KeysActions& a) = 0;
  // After a watch pass: the group sends held too long are given up, then
  // `a` is carried out.
  virtual void watched(KeysActions a) = 0;
};

class KeyDirectory {
 public:
  struct Parts {
    KeysQueue& queue;
    concurrency::TimerQueue& timers;
    KeysRunner& runner;
  };
  KeyDirectory(std::string user, E2EEIdentity id, e2ee::KEMKey kem, e2ee::SigningKey sig,
               std::optional<e2ee::SigningKey> account, std::shared_ptr<E2EEStore> store,
               std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
               std::shared_ptr<logger::Logger> logger, const KeysWiring& wiring, Parts parts);
  KeyDirectory(const KeyDirectory&) = delete;
  KeyDirectory& operator=(const KeyDirectory&) = delete;

  const std::string& user() const { return user_; }
  E2EEState state() const;
  e2ee::Bytes deviceId() const;
  bool holdsAccountKey() const;
  // The accepted own record, if any.
  std::optional<e2ee::Record> ownRecord() const;
  // A copy of a peer's state (cache or store), if any.
  std::optional<E2EEPeer> peerState(const std::string& user);
  // Outstanding requests, by kind.
  size_t outstanding(const std::string& kind) const;
  // The ids of the held incoming messages, in arrival order.
  std::vector<std::string> heldMessageIds() const;
  // The held direct sends (DirectSendHold): their ids, and the client's
  // flush of them.
  std::vector<std::string> heldSendIds() const;
  std::vector<HeldSend> takeHeldSends();
  size_t settleFlushedSends(const std::vector<HeldSend>& taken);
  void endSendFlush();
  // This device's keys, for the parts that seal and open with them; the
  // keys live as long as the directory.
  DirectSealing::Device thisDevice() const;

  // Asks these peers' records with try 0.
  void refreshPeers(const std::vector<std::string>& users);
  // Whether traffic with a peer is encrypted ("encrypted", "gone", "clear",
  // or "unknown", when `ask` then asks for its record).
  std::string peerEncryption(const std::string& peer, bool ask);
  // Whether the verified record of `user` (the own one for this user) is
  // known.
  bool holdsRecordOf(const std::string& user);

  // The manager's steps; each takes a turn and adds the work it decides to `a`.
  // start: asks for the own record and the outstanding peers (after every
  // ROUTE); take: one keys answer (keys_answers.cpp), after which the held
  // sends are looked at again; settled: the held sends are looked at again
  // after an answer another part took (forgetAsk: its request is done with).
  void start(KeysActions& a);
  void take(const frame::KeysResponse& ans, KeysActions& a);
  void settled(KeysActions& a);
  void forgetAsk(const std::string& reqID);
  // Ends every timer of the directory for good.
  void stop();

  // What the manager hands back after a step: a request that could not be
  // sent, and users asked about whom a task waits for.
  void notSent(const std::string& id, KeysActions::Ask ask, const Error& err);
  void askAgainLater(const std::vector<std::string>& users);

 private:
  // The directory's own faces and helpers read and change its state in its
  // steps.
  friend class Asking;
  friend class Holds;
  friend class ForSealing;
  friend class ForWaits;
  friend class ForVerification;
  friend class ForLinking;
  friend class ForBackup;
  friend class ForGroups;
  friend class ForCalls;
  friend class ForAccount;

  // All below: within a step on queue_.
  void startLocked(KeysActions& a);
  Status saveIdentity();
  void setState(const E2EEState& s, KeysActions& a);
  e2ee::Device me() const;
  void publish(uint32_t epoch, uint64_t version, std::vector<e2ee::Device> devices, KeysActions& a);
  void noRecord(uint32_t minEpoch, KeysActions& a);
  void takeOwnRecord(const std::string& raw, KeysActions& a);
  void peerRecord(const std::string& raw, const std::set<std::string>& asked, KeysActions& a);
  void notifyPeer(const std::string& user, const std::string& event, KeysActions& a);
  // Gives up the held account key: its seed is kept under the dropped-accounts
  // name first; false (nothing dropped) when that copy cannot be saved.
  bool dropAccountKey(const char* why);
  // The verified record of a user (the own one for this user), if known.
  const e2ee::Record* recordOf(const std::string& user);
  // Takes an account key into use (the link code is then done with:
  // KeysActions::linkCodeDone).
  Status adoptAccountKey(const e2ee::SigningKey& key, KeysActions& a);
  // The answer to a key reset (keys_account.cpp).
  void takeResetAnswer(const frame::KeysResponse& ans, KeysActions& a);
  // Debug line "e2ee ..." through the client's logger; saves whose failure
  // only costs a later repeat are logged and passed over.
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});
  void noteSave(const Status& s, std::string_view what);

  const std::string user_;
  const std::shared_ptr<E2EEStore> store_;
  const std::shared_ptr<KeysSender> send_;
  concurrency::Clock& clock_;
  const std::shared_ptr<logger::Logger> logger_;
  const KeysWiring& wiring_;
  concurrency::TimerQueue& timers_;
  KeysRunner& runner_;

  // The key manager's serial queue: the directory's state, and that of the
  // parts it keeps, is read and changed only in its steps.
  const KeysQueue& queue_;
  E2EEIdentity id_;
  std::optional<e2ee::SigningKey> account_;
  std::optional<e2ee::KEMKey> kem_;
  std::optional<e2ee::SigningKey> sig_;
  E2EEState state_ = kStateStarting;
  std::optional<e2ee::Record> own_;
  PeerRecords records_;
  HeldMessages held_;
  DirectSendHold sends_;
  Asking asking_;
  AnswerThrottle answered_;
  Holds holds_;
  bool stopped_ = false;
  int puts_ = 0;
  bool creating_ = false;
  bool left_ = false;
  // The account key of a key reset sent and not answered yet.
  std::optional<e2ee::SigningKey> reset_;
};

}  // namespace kandro::client
