// `E2EEStatus`: the app-wide end-to-end encryption status that the SDK's
// encryption callbacks feed (see e2ee_entries.h) and the encryption screens
// read: this device's key state, the latest key-directory error, the latest
// key-backup event, and the client through which the screens call the SDK.
// The other events are passed on as signals for the screens and stores that
// handle them.
//
// Thread safety: main thread only; shared() is made there on first use. The
// callbacks reach it through queued jobs.
#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>

namespace kandro::app {

class KandroClient;

// A message the SDK holds until the sender's keys are known; its payload is
// handed back to the SDK once they are.
struct E2EEWaitingMessage {
  QString sender;
  QString target;
  QString messageId;
  QString kind;
  int64_t timestamp = 0;
  QByteArray payload;
};

class E2EEStatus : public QObject {
  Q_OBJECT

 public:
  static E2EEStatus& shared();

  // "" until the first state event, then "needs_link" or "ready".
  QString state() const { return state_; }
  // The latest key-directory error text ("" when none came).
  QString error() const { return error_; }
  // The latest backup event ("" when none came) and its retry-after value.
  QString backupEvent() const { return backupEvent_; }
  int64_t backupRetryAfter() const { return backupRetryAfter_; }
  // The backup state text the SDK gave after the latest backup event ("" when
  // there was no client to ask).
  QString backupState() const { return backupState_; }

  // The client the screens call through; null once it is gone. Held weakly.
  std::shared_ptr<KandroClient> client() const { return client_.lock(); }
  void setClient(std::weak_ptr<KandroClient> client);

  // Called by the encryption callbacks' main-thread jobs.
  void setState(const QString& state);
  void notePeerKeys(const QString& peerId, const QString& what);
  void setError(const QString& text);
  void noteBackup(const QString& event, int64_t retryAfter);
  void noteAccountKeyCreated();
  void noteWaitingMessage(const E2EEWaitingMessage& message);
  void noteMessageLost(const QString& messageId);
  void noteSendFailed(const QString& messageId, const QString& reason);
  void noteVerification(const QString& document);
  void noteSealedMediaSent(const QString& document);

 signals:
  void stateChanged();
  void errorChanged();
  void backupChanged();
  void clientChanged();
  void peerKeysChanged(const QString& peerId, const QString& what);
  void accountKeyCreated();
  void messageWaiting(const kandro::app::E2EEWaitingMessage& message);
  void messageLost(const QString& messageId);
  void sendFailed(const QString& messageId, const QString& reason);
  void verificationEvent(const QString& document);
  void sealedMediaSent(const QString& document);

 private:
  E2EEStatus() = default;

  QString state_;
  QString error_;
  QString backupEvent_;
  int64_t backupRetryAfter_ = 0;
  QString backupState_;
  std::weak_ptr<KandroClient> client_;
};

}  // namespace kandro::app
