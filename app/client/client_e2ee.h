// `ClientE2EE`: end-to-end encryption of one KandroClient, part of the client:
// the session of the signed-in user, the key backup's state, held messages,
// safety codes, key verification, linking a new device and the account's
// device record.
//
// Each reads the handle at the call; without a client the SDK answers none or
// false.
//
// Thread safety: every member may be called from any thread. acceptLink
// blocks while the SDK asks the service.
#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kandro::app {

class E2EEKeyStore;
struct E2EEEventSink;
struct ClientCore;

class ClientE2EE {
 public:
  explicit ClientE2EE(const ClientCore& core) : core_(core) {}
  ClientE2EE(const ClientE2EE&) = delete;
  ClientE2EE& operator=(const ClientE2EE&) = delete;

  // For the client's user (nothing, and false, for an empty one): registers
  // the ten encryption callbacks (with `events` as their context) and starts
  // the SDK's session with the user's stored session id ("" when none) over
  // `keys`; both must outlive the client. A refusal is written to the console
  // and otherwise ignored.
  bool startSession(E2EEKeyStore& keys, E2EEEventSink& events);
  // The SDK's backup state text; none without a client.
  std::optional<std::string> backupState();
  // Hands a held message (a waiting mark's payload) back to the SDK, which
  // opens it once its key is known; true when the SDK took it.
  bool submitHeld(const QByteArray& payload);
  // The safety code's digit and board texts for the chat with `peer`; none
  // when the SDK has none (no keys of the peer yet, or no client).
  std::optional<std::string> safetyCode(const QString& peer);
  std::optional<std::string> safetyBoard(const QString& peer);
  // Key verification runs with `peer`: the new run's id (none when the SDK
  // refused), and whether the SDK took an accept or a confirm (`match`: the
  // pieces matched; false also cancels a run); whether the peer's current
  // account key is the verified one.
  std::optional<std::string> verifyStart(const QString& peer);
  bool verifyAccept(const QString& peer, const QString& runId);
  bool verifyConfirm(const QString& peer, const QString& runId, bool match);
  bool peerVerified(const QString& peer);
  // Hands this account's keys to the new device whose link code is `code`;
  // true when the SDK accepted it (false without a handle).
  bool acceptLink(const QString& code);
  // Keeps in the account's device record only this account's devices whose
  // session ids are listed; the number removed, or -1 (no handle, SDK
  // error).
  int keepSessions(const QStringList& sessionIds);
  // Takes this device out of the account's device record; true when the SDK
  // did.
  bool leave();

 private:
  const ClientCore& core_;
};

}  // namespace kandro::app
