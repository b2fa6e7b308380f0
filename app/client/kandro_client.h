// `KandroClient`: the app's owner of exactly one SDK client.
//
// It turns the connection settings into the SDK's configuration document,
// creates and connects the SDK client, registers the app's handlers, and
// closes the SDK client so that no callback can reach freed memory. The owner
// (the chat view model) makes a new one for every sign-in, installs its
// handlers, calls connect() off the main thread, and calls close() when it is
// done. A wrapper is never reused.
//
// The rest is in its parts, each reached through its accessor: the event
// handlers (handlers()), the direct-chat requests (messages()), file and
// media transfers (transfers()), profiles, contacts and privacy (profiles()),
// the account (account()), calls (calls()), groups and channel posts
// (groups()), end-to-end encryption (e2ee()) and the dedup cursors carried
// across clients through the keychain (cursors()). The parts share the
// handle and the handler storages through the client's core. The parts of
// messages, transfers, the account, groups and encryption are reached as
// their concern's interface, which tests give recording stand-ins
// (client_*_test_support.h).
//
// Nothing is delivered after close() has started.
//
// Own it through std::shared_ptr (the background steps hold it weakly).
//
// Thread safety: every member may be called from any thread. Locks are taken
// in one order: upload tracking, then the close lock, then a storage's own
// lock; the cursors' lock is taken alone; handlers run with no lock held.
// connect(), the blocking uploads and the identity requests block their
// caller and must not run on the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/client/callback_payloads.h"
#include "app/client/callback_storage.h"
#include "app/client/client_account.h"
#include "app/client/client_calls.h"
#include "app/client/client_config.h"
#include "app/client/client_core.h"
#include "app/client/client_e2ee.h"
#include "app/client/client_event_handlers.h"
#include "app/client/client_groups.h"
#include "app/client/client_messages.h"
#include "app/client/client_profiles.h"
#include "app/client/client_transfers.h"
#include "app/client/dedup_cursors.h"
#include "app/platform/keychain_store.h"
#include "internal/concurrency/clock.h"
#include "internal/errors/error.h"

namespace kandro::app {

// The wrapper's error: one kind, a connect failure carrying the text to show
// unchanged. Find it with errors::as<KandroError>. Thread safety: an
// immutable value, safe from any thread.
class KandroError : public ErrorValue {
 public:
  enum class Kind { connectFailed };

  static Error connectFailed(std::string text);
  std::string message() const override { return text; }

  Kind kind = Kind::connectFailed;
  std::string text;
};

// The text of a failed creation when the SDK gives none.
inline constexpr const char* kNewClientFailedText =
    "bad config or transport creation failed \u2014 see Logs";
inline constexpr const char* kUnknownConnectErrorText = "unknown error";
inline constexpr const char* kClientClosedReason = "client closed";

class E2EEKeyStore;
struct E2EEEventSink;

class KandroClient : public std::enable_shared_from_this<KandroClient> {
 public:
  using Config = ClientConfig;

  // What the wrapper needs of the rest of the app. Empty members take the
  // process-wide defaults (installDefaultServices), else: the default keychain
  // store, an empty device secret, no encryption enabling.
  struct Services {
    std::shared_ptr<KeychainStore> keychain;
    std::function<QString()> deviceSecret;
    // Turns on end-to-end encryption for cfg.userId (normally by calling
    // KandroClient::enableE2EE with a key store it holds); called on the
    // connect thread between the callback registration and the cursor
    // seeding, only when cfg.userId is not empty.
    std::function<void(KandroClient&)> enableE2EE;
    // The clock of the cursor timer; none: the real one. Tests move time by
    // hand.
    concurrency::Clock* clock = nullptr;
  };
  static void installDefaultServices(Services services);

  explicit KandroClient(Config cfg) : KandroClient(std::move(cfg), Services()) {}
  KandroClient(Config cfg, Services services);
  // A wrapper released without close() closes itself (without a completion).
  ~KandroClient();
  KandroClient(const KandroClient&) = delete;
  KandroClient& operator=(const KandroClient&) = delete;

  const Config& cfg() const { return core_.cfg; }
  // The SDK client handle; 0 before creation succeeded and after closing.
  uint64_t handle() const { return core_.handle.load(); }

  // The configuration document of Kandro_NewClient: addr, token, mode,
  // insecure, download_dir, debug, groups (always true), device_secret and
  // ech_config, in that order, compact.
  QString configJSON() const;

  // Creates, registers, enables encryption, seeds the cursors and connects;
  // blocks. Fails with KandroError::connectFailed. Call once.
  Status connect();

  // Closes once: marks the storages closed, exports the cursors (unless
  // persistDedupOnClose was cleared), closes the SDK client, all off the
  // calling thread. Waiting uploads fail with "client closed" on every call.
  // `completion` runs on the main thread once per call: after the SDK client
  // is closed for the first call, promptly for later ones.
  void close(std::function<void()> completion = {});

  void setPersistDedupOnClose(bool on) { persistDedupOnClose_.store(on); }

  // End-to-end encryption for cfg.userId (nothing for an empty one): starts
  // the session over `keys` with `events` as the encryption callbacks'
  // context (see SdkE2EE::startSession); then, on the main thread, the
  // sink's status names this client. Runs on the connect thread, before
  // Kandro_Connect.
  void enableE2EE(E2EEKeyStore& keys, E2EEEventSink& events);

  // The SDK's log lines, on the main thread. Kept by the client itself under
  // a lock of its own: the log storage holds a forwarder that reads it at
  // each line.
  void setOnLog(std::function<OnLogFn> fn);
  Handler<OnLogFn> onLog() const;

  ClientEventHandlers& handlers() { return handlers_; }
  ClientMessages& messages() { return messages_; }
  ClientTransfers& transfers() { return transfers_; }
  ClientProfiles& profiles() { return profiles_; }
  ClientAccount& account() { return account_; }
  ClientCalls& calls() { return calls_; }
  ClientGroups& groups() { return groups_; }
  ClientE2EE& e2ee() { return e2ee_; }
  DedupCursors& cursors() { return cursors_; }

 private:
  class DedupTimer;

  void registerCallbacks();
  void registerCallCallbacks();
  void startDedupPersistTimer();
  void closeImpl(std::function<void()> completion, bool fromDestructor);

  Services services_;
  ClientCore core_;
  std::atomic<bool> persistDedupOnClose_{true};

  mutable std::mutex onLogMu_;
  Handler<OnLogFn> onLog_;

  // The cursor timer (a thread owned here, stopped and joined on close);
  // guarded by the close lock.
  std::unique_ptr<DedupTimer> dedupTimer_;

  ClientEventHandlers handlers_{core_};
  SdkMessages messages_{core_.handle};
  SdkTransfers transfers_{core_};
  ClientProfiles profiles_{core_.handle};
  SdkAccount account_{core_.handle};
  ClientCalls calls_{core_.handle};
  SdkGroups groups_{core_.handle};
  SdkE2EE e2ee_{core_};
  DedupCursors cursors_{core_};
};

}  // namespace kandro::app
