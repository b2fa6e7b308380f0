// Keys: the client's key part. It holds the key manager (none until the app
// enables end-to-end encryption), the app's end-to-end callbacks and the
// optional listener of every keys answer; it owns the keys frame (type 42)
// and answers the app's key operations: linking, key reset, kept sessions,
// and the security of messages and peers. Its parts, reached through it,
// build the keys requests (KeysRequests), run the codeword and key backup
// (KeysBackupOps) and the verification runs, the safety code and board
// (KeysVerifyOps).
//
// The key manager's hooks that reach other parts (messages, groups, calls)
// are filled by the client through KeysEnv::wireParts when a manager is made.
//
// Thread safety: every member may be called from any thread. The manager slot
// and each hook have their own locks; enableMu_ makes replacing the manager
// one step (the old one is stopped before the new one is installed). Keys
// answers are handed on through the client's ordered answer queue.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/directory_record.h"
#include "pkg/e2ee/sas.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/request_outcome.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/key_slot.h"
#include "sdk/client/keys/keys_backup_ops.h"
#include "sdk/client/keys/keys_hooks.h"
#include "sdk/client/keys/keys_requests.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/keys/keys_verify_ops.h"

namespace kandro::client {

class DeviceKeyManager;
struct KeysWiring;

// What the key part uses of the client that owns it; every reference must
// outlive the Keys object.
struct KeysEnv {
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  // Runs work on a background task of the client.
  std::function<void(std::string name, std::function<void()> work)> go;
  // The next id of the client's request counter with this prefix.
  std::function<std::string(std::string_view prefix)> nextRequestId;
  // Queues a frame by its priority on the main connection.
  std::function<Status(frame::FramePtr)> send;
  // Runs work on the client's ordered answer queue.
  std::function<void(std::string name, std::function<void()> work)> enqueueAnswer;
  // Fills the new key manager's hooks that reach the other parts.
  std::function<void(KeysWiring&)> wireParts;
};

class Keys {
 public:
  explicit Keys(KeysEnv env);
  Keys(const Keys&) = delete;
  Keys& operator=(const Keys&) = delete;

  // Registers the keys frame with handleFrame.
  void ownFrames(FrameRoutes& routes);
  // One keys answer: to the manager and the listener, in arrival order.
  void handleFrame(const frame::Frame& f);

  // --- the key manager (keys.cpp) ---
  // Installs (or, with nullptr, removes) the key manager.
  void setKeyManager(std::shared_ptr<KeyManager> keys) { slot_.set(std::move(keys)); }
  std::shared_ptr<KeyManager> keyManager() const { return slot_.get(); }
  // The installed manager when it is this device's own kind, else none.
  std::shared_ptr<DeviceKeyManager> deviceKeys() const;
  // Ends the installed manager's timers for good (client close).
  void stop();

  // Makes and installs the key manager of `user` (stopping a replaced one);
  // it starts after the next ROUTE. An error leaves the part as it was.
  Status EnableE2EESession(const std::string& user, const std::string& session,
                           std::shared_ptr<E2EEStore> store);
  Status EnableE2EE(const std::string& user, std::shared_ptr<E2EEStore> store);
  // "" while no key manager is installed.
  std::string E2EEState() const;
  void OnE2EEState(std::function<void(const std::string&)> h);
  void OnPeerKeys(std::function<void(const std::string&, const std::string&)> h);
  void OnE2EEAccountKeyCreated(std::function<void()> h);
  void OnE2EEError(std::function<void(const std::string&, int64_t)> h);
  void OnKeysResponse(std::function<void(const frame::KeysResponse&)> h);
  void RefreshOwnKeys();
  void RefreshPeerKeys(const std::vector<std::string>& users);

  // --- encrypted direct messages (keys_messages_ops.cpp) ---
  void OnE2EEPending(
      std::function<void(const frame::MessageHeader&, const std::vector<uint8_t>&)> h);
  void OnE2EELost(std::function<void(const std::string&, const std::string&)> h);
  // Hands back a payload from the pending callback: opened and delivered, or
  // held again.
  Status E2EESubmitHeld(std::span<const uint8_t> payload);
  // "encrypted", "suspect", "clear", or "" for a group message.
  std::string MessageSecurity(const frame::MessageHeader& header);
  // "encrypted", "gone", "clear" or "unknown"; asks the directory for a peer
  // not looked up yet.
  std::string PeerEncryption(const std::string& peer);
  std::string peerEncryption(const std::string& peer, bool ask);

  // --- linking a device, key reset, kept sessions and leaving
  // (keys_account_ops.cpp). Without a key manager each returns
  // "e2ee: this device does not hold the account key"; E2EELeave returns
  // false and E2EEForgetPeer does nothing. ---
  Result<std::string> E2EELinkCode();
  Status E2EEAcceptLink(const std::string& code);
  Status E2EEImportAccountKey(std::span<const uint8_t> seed);
  Status E2EEResetKeys(const std::string& password);
  // The number of devices removed from the own record.
  Result<size_t> E2EEKeepSessions(const std::vector<std::string>& sessionIDs);
  // True when this device took itself out of the own record.
  bool E2EELeave();
  void E2EEForgetPeer(const std::string& peer);

  // --- the part's parts ---
  // The keys frame requests (keys_requests.cpp).
  KeysRequests& requests() { return requests_; }
  // The codeword and key backup (keys_backup_ops.cpp).
  KeysBackupOps& backup() { return backup_; }
  // Peer verification runs, the safety code and board (keys_verify_ops.cpp).
  KeysVerifyOps& verify() { return verify_; }

 private:
  // Points the new manager's own events at the app's callbacks.
  void wireHooks(KeysWiring& w);

  KeysEnv env_;
  KeySlot slot_;
  KeysHooks hooks_;
  KeysRequests requests_;
  KeysBackupOps backup_;
  KeysVerifyOps verify_;
  // Stopping a replaced manager and installing the new one are one step.
  std::mutex enableMu_;
};

}  // namespace kandro::client
