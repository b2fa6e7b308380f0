// DeviceKeyManager: the key manager of one signed-in user on this device. It
// holds the device identity, publishes the account's signed directory record,
// asks the service for the own and the peers' records over the keys frame,
// checks what comes back (signature and rollback guard), keeps the accepted
// peer records in the app's key store and tells the app about them.
//
// Sealing is not done here yet: direct messages pass unchanged, exactly as
// on a client without a key manager.
//
// Life: create() loads or makes the identity and runs nothing; start() (after
// every ROUTE) asks for the own record and the outstanding peers; stop()
// (client close, or a replacing manager) ends every timer for good.
//
// Thread safety: every public operation may be called from any thread. One
// mutex (mu_) guards all state. Nothing is sent and no callback is called
// while mu_ is held: the work decided under it is collected in KeysActions
// and carried out after unlock (sends on the calling thread, callbacks
// through the `async` runner). Every timer runs on the manager's own
// TimerQueue over the injected clock; timer bodies take mu_ themselves.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_identity.h"
#include "sdk/client/keys/keys_store.h"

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
};

// Work decided under the lock, carried out after it.
struct KeysActions {
  struct Ask {
    std::string kind;
    std::vector<std::string> users;
    int tries = 0;
    frame::KeysRequest request;
  };
  std::vector<Ask> asks;
  std::vector<std::function<void()>> calls;
};

class DeviceKeyManager final : public KeyManager {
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
  bool holdsAccountKey() const;
  // The accepted own record, if any.
  std::optional<e2ee::Record> ownRecord() const;
  // A copy of a peer's state (cache or store), if any.
  std::optional<E2EEPeer> peerState(const std::string& user);
  // Outstanding requests, by kind.
  size_t outstanding(const std::string& kind) const;

  // The sealing seam: nothing is sealed yet; messages travel in the clear.
  Result<Sealed> e2eeSeal(frame::MessageHeader& header, std::span<const uint8_t> body) override;
  Result<bool> holdGroupSend(const frame::MessageHeader& header,
                             std::span<const uint8_t> body) override;
  Result<std::vector<uint8_t>> sealGroupMessage(frame::MessageHeader& header,
                                                std::span<const uint8_t> body) override;
  bool e2eeIncoming(frame::Frame& f) override;

 private:
  struct AskTry {
    concurrency::TimePoint at;
    int tries = 0;
  };

  DeviceKeyManager(std::string user, std::shared_ptr<E2EEStore> store,
                   std::shared_ptr<KeysSender> sender, concurrency::Clock& clock,
                   std::shared_ptr<logger::Logger> logger, KeysWiring wiring);

  // Runs what was decided under the lock; call without mu_.
  void run(KeysActions actions);
  // Debug line "e2ee ..." through the client's logger.
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});

  // All below: mu_ held.
  void startLocked(KeysActions& a);
  Status saveIdentity();
  void setState(const E2EEState& s, KeysActions& a);
  e2ee::Device me() const;
  void askOwn(int tries, KeysActions& a);
  void askPeersTry(const std::vector<std::string>& users, int tries, KeysActions& a);
  void expect(const std::string& id, const std::string& kind, const std::vector<std::string>* users,
              int tries);
  void forget(const std::string& id);
  void askLater(int tries, const std::string& kind, const Error& err, KeysActions::Ask retry);
  void sendFailed(const std::string& id, KeysActions::Ask ask, const Error& err);
  void armWatch();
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
  bool dropAccountKey(const char* why, KeysActions& a);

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
  std::map<std::string, std::string> pending_;
  std::map<std::string, std::vector<std::string>> asked_;
  std::map<std::string, AskTry> askedAt_;
  std::map<std::string, concurrency::TimePoint> checked_;
  concurrency::TimerQueue::TimerId watchTimer_ = 0;
  bool stopped_ = false;
  int puts_ = 0;
  bool creating_ = false;
  bool left_ = false;

  // Last: its thread runs timer bodies that use the fields above, and it is
  // stopped before any of them goes.
  concurrency::TimerQueue timers_;
};

}  // namespace kandro::client
