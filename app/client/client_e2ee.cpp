// End-to-end encryption for the signed-in user, and its requests.
#include "app/client/client_e2ee.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "app/client/callback_entries.h"
#include "app/client/client_core.h"
#include "app/client/e2ee_entries.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/session_store.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

bool SdkE2EE::startSession(E2EEKeyStore& keys, E2EEEventSink& events) {
  if (core_.cfg.userId.isEmpty()) return false;
  const unsigned long long h = core_.handle.load();

  // The run's sink as the context: these events reach its status and marks,
  // not this client's storages, so a closed client's flags do not apply to
  // them.
  void* const sink = &events;
  Kandro_SetOnE2EEState(h, &entries::onE2EEState, sink);
  Kandro_SetOnPeerKeys(h, &entries::onPeerKeys, sink);
  Kandro_SetOnE2EEError(h, &entries::onE2EEError, sink);
  Kandro_SetOnE2EEBackup(h, &entries::onE2EEBackup, sink);
  Kandro_SetOnE2EEAccountKeyCreated(h, &entries::onE2EEAccountKeyCreated, sink);
  Kandro_SetOnE2EEPending(h, &entries::onE2EEPending, sink);
  Kandro_SetOnE2EELost(h, &entries::onE2EELost, sink);
  Kandro_SetOnE2EESendFailed(h, &entries::onE2EESendFailed, sink);
  Kandro_SetOnE2EEVerify(h, &entries::onE2EEVerify, sink);
  Kandro_SetOnSealedMediaSent(h, &entries::onSealedMediaSent, sink);
  // Messages labelled "suspect" are flagged in the run's marks.
  entries::installSuspectMessageRecorder(
      [&marks = events.marks](const QString& id) { marks.markSuspect(id); });

  const std::optional<SessionStore::Credentials> creds =
      SessionStore(core_.keychain).credentials(core_.cfg.userId);
  std::string user = core_.cfg.userId.toStdString();
  std::string session = creds ? creds->sessionID.toStdString() : std::string();
  const int rc = Kandro_EnableE2EE(h, user.data(), session.data(), &e2eeLoadKeyState,
                                   &e2eeSaveKeyState, &keys);
  if (rc != 1) entries::writeConsoleLine("[Kandro] E2EE: the stored keys could not be read");
  return true;
}

std::optional<std::string> SdkE2EE::backupState() {
  char* s = Kandro_E2EEBackupState(core_.handle.load());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

int SdkE2EE::keepSessions(const QStringList& sessionIds) {
  const unsigned long long h = core_.handle.load();
  if (h == 0) return -1;
  QByteArray ids =
      QJsonDocument(QJsonArray::fromStringList(sessionIds)).toJson(QJsonDocument::Compact);
  return Kandro_E2EEKeepSessions(h, ids.data());
}

bool SdkE2EE::leave() {
  const unsigned long long h = core_.handle.load();
  return h != 0 && Kandro_E2EELeave(h) == 1;
}

bool SdkE2EE::submitHeld(const QByteArray& payload) {
  if (payload.isEmpty()) return false;
  QByteArray copy = payload;  // the SDK copies it during the call
  return Kandro_E2EESubmitHeld(core_.handle.load(), copy.data(), static_cast<int>(copy.size())) ==
         1;
}

std::optional<std::string> SdkE2EE::safetyCode(const QString& peer) {
  QByteArray p = peer.toUtf8();
  char* s = Kandro_SafetyCode(core_.handle.load(), p.data());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

std::optional<std::string> SdkE2EE::safetyBoard(const QString& peer) {
  QByteArray p = peer.toUtf8();
  char* s = Kandro_SafetyBoard(core_.handle.load(), p.data());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

std::optional<std::string> SdkE2EE::verifyStart(const QString& peer) {
  QByteArray p = peer.toUtf8();
  char* s = Kandro_E2EEVerifyStart(core_.handle.load(), p.data());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

bool SdkE2EE::verifyAccept(const QString& peer, const QString& runId) {
  QByteArray p = peer.toUtf8();
  QByteArray id = runId.toUtf8();
  return Kandro_E2EEVerifyAccept(core_.handle.load(), p.data(), id.data()) == 1;
}

bool SdkE2EE::verifyConfirm(const QString& peer, const QString& runId, bool match) {
  QByteArray p = peer.toUtf8();
  QByteArray id = runId.toUtf8();
  return Kandro_E2EEVerifyConfirm(core_.handle.load(), p.data(), id.data(), match ? 1 : 0) == 1;
}

bool SdkE2EE::peerVerified(const QString& peer) {
  QByteArray p = peer.toUtf8();
  return Kandro_E2EEPeerVerified(core_.handle.load(), p.data()) == 1;
}

bool SdkE2EE::acceptLink(const QString& code) {
  const unsigned long long h = core_.handle.load();
  if (h == 0) return false;
  QByteArray c = code.toUtf8();
  return Kandro_E2EEAcceptLink(h, c.data()) == 1;
}

}  // namespace kandro::app
