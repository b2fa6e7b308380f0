// KandroClient: turning on end-to-end encryption for the signed-in user.
#include <optional>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include "app/client/callback_entries.h"
#include "app/client/e2ee_entries.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"
#include "app/client/kandro_client_internal.h"
#include "app/client/session_store.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

void KandroClient::enableE2EE(E2EEKeyStore& keys, E2EEEventSink& events) {
  if (cfg_.userId.isEmpty()) return;
  const unsigned long long h = handle_.load();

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
      SessionStore(services_.keychain).credentials(cfg_.userId);
  std::string user = cfg_.userId.toStdString();
  std::string session = creds ? creds->sessionID.toStdString() : std::string();
  const int rc = Kandro_EnableE2EE(h, user.data(), session.data(), &e2eeLoadKeyState,
                                   &e2eeSaveKeyState, &keys);
  if (rc != 1) entries::writeConsoleLine("[Kandro] E2EE: the stored keys could not be read");

  postToMainThread([status = QPointer<E2EEStatus>(&events.status), weak = weak_from_this()] {
    if (status) status->setClient(weak);
  });
}

std::optional<std::string> KandroClient::e2eeBackupState() {
  char* s = Kandro_E2EEBackupState(handle_.load());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

int KandroClient::keepSessions(const QStringList& sessionIds) {
  const unsigned long long h = handle_.load();
  if (h == 0) return -1;
  QByteArray ids =
      QJsonDocument(QJsonArray::fromStringList(sessionIds)).toJson(QJsonDocument::Compact);
  return Kandro_E2EEKeepSessions(h, ids.data());
}

bool KandroClient::e2eeLeave() {
  const unsigned long long h = handle_.load();
  return h != 0 && Kandro_E2EELeave(h) == 1;
}

bool KandroClient::e2eeSubmitHeld(const QByteArray& payload) {
  if (payload.isEmpty()) return false;
  QByteArray copy = payload;  // the SDK copies it during the call
  return Kandro_E2EESubmitHeld(handle_.load(), copy.data(), static_cast<int>(copy.size())) == 1;
}

std::optional<std::string> KandroClient::e2eeSafetyCode(const QString& peer) {
  QByteArray p = peer.toUtf8();
  char* s = Kandro_SafetyCode(handle_.load(), p.data());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

std::optional<std::string> KandroClient::e2eeSafetyBoard(const QString& peer) {
  QByteArray p = peer.toUtf8();
  char* s = Kandro_SafetyBoard(handle_.load(), p.data());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

std::optional<std::string> KandroClient::e2eeVerifyStart(const QString& peer) {
  QByteArray p = peer.toUtf8();
  char* s = Kandro_E2EEVerifyStart(handle_.load(), p.data());
  if (s == nullptr) return std::nullopt;
  std::string out(s);
  Kandro_FreeString(s);
  return out;
}

bool KandroClient::e2eeVerifyAccept(const QString& peer, const QString& runId) {
  QByteArray p = peer.toUtf8();
  QByteArray id = runId.toUtf8();
  return Kandro_E2EEVerifyAccept(handle_.load(), p.data(), id.data()) == 1;
}

bool KandroClient::e2eeVerifyConfirm(const QString& peer, const QString& runId, bool match) {
  QByteArray p = peer.toUtf8();
  QByteArray id = runId.toUtf8();
  return Kandro_E2EEVerifyConfirm(handle_.load(), p.data(), id.data(), match ? 1 : 0) == 1;
}

bool KandroClient::e2eePeerVerified(const QString& peer) {
  QByteArray p = peer.toUtf8();
  return Kandro_E2EEPeerVerified(handle_.load(), p.data()) == 1;
}

bool KandroClient::e2eeAcceptLink(const QString& code) {
  const unsigned long long h = handle_.load();
  if (h == 0) return false;
  QByteArray c = code.toUtf8();
  return Kandro_E2EEAcceptLink(h, c.data()) == 1;
}

}  // namespace kandro::app
