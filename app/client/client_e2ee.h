// `ClientE2EE`: end-to-end encryption requests of one KandroClient: the key
// backup's state, held messages, safety codes, key verification, linking a
// new device and the account's device record. The app reaches them through
// this interface; the client's part is `SdkE2EE`, over the C interface, which
// also starts the session of the signed-in user. Tests give a recording
// stand-in.
//
// Without a client the SDK answers none or false.
//
// Thread safety: every member may be called from any thread, on shared
// instances too. acceptLink blocks while the SDK asks the service.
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
  virtual ~ClientE2EE() = default;

  // The SDK's backup state text; none without a client.
  virtual std::optional<std::string> backupState() = 0;
  // Hands a held message (a waiting mark's payload) back to the SDK, which
  // opens it once its key is known; true when the SDK took it.
  virtual bool submitHeld(const QByteArray& payload) = 0;
  // The safety code's digit and board texts for the chat with `peer`; none
  // when the SDK has none (no keys of the peer yet, or no client).
  virtual std::optional<std::string> safetyCode(const QString& peer) = 0;
  virtual std::optional<std::string> safetyBoard(const QString& peer) = 0;
  // Key verification runs with `peer`: the new run's id (none when the SDK
  // refused), and whether the SDK took an accept or a confirm (`match`: the
  // pieces matched; false also cancels a run); whether the peer's current
  // account key is the verified one.
  virtual std::optional<std::string> verifyStart(const QString& peer) = 0;
  virtual bool verifyAccept(const QString& peer, const QString& runId) = 0;
  virtual bool verifyConfirm(const QString& peer, const QString& runId, bool match) = 0;
  virtual bool peerVerified(const QString& peer) = 0;
  // Hands this account's keys to the new device whose link code is `code`;
  // true when the SDK accepted it (false without a handle).
  virtual bool acceptLink(const QString& code) = 0;
  // Keeps in the account's device record only this account's devices whose
  // session ids are listed; the number removed, or -1 (no handle, SDK
  // error).
  virtual int keepSessions(const QStringList& sessionIds) = 0;
  // Takes this device out of the account's device record; true when the SDK
  // did.
  virtual bool leave() = 0;
};

// The client's encryption part: each request reads the handle at the call.
class SdkE2EE final : public ClientE2EE {
 public:
  explicit SdkE2EE(const ClientCore& core) : core_(core) {}
  SdkE2EE(const SdkE2EE&) = delete;
  SdkE2EE& operator=(const SdkE2EE&) = delete;

  // For the client's user (nothing, and false, for an empty one): registers
  // the ten encryption callbacks (with `events` as their context) and starts
  // the SDK's session with the user's stored session id ("" when none) over
  // `keys`; both must outlive the client. A refusal is written to the console
  // and otherwise ignored.
  bool startSession(E2EEKeyStore& keys, E2EEEventSink& events);

  std::optional<std::string> backupState() override;
  bool submitHeld(const QByteArray& payload) override;
  std::optional<std::string> safetyCode(const QString& peer) override;
  std::optional<std::string> safetyBoard(const QString& peer) override;
  std::optional<std::string> verifyStart(const QString& peer) override;
  bool verifyAccept(const QString& peer, const QString& runId) override;
  bool verifyConfirm(const QString& peer, const QString& runId, bool match) override;
  bool peerVerified(const QString& peer) override;
  bool acceptLink(const QString& code) override;
  int keepSessions(const QStringList& sessionIds) override;
  bool leave() override;

 private:
  const ClientCore& core_;
};

}  // namespace kandro::app
