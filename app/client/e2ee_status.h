// `E2EEStatus`: the run's end-to-end encryption status that the SDK's
// encryption callbacks feed (see e2ee_entries.h) and the encryption screens
// read and act through: this device's key state, the latest key-directory
// error, the state of each peer asked about and the peers whose keys changed,
// the key backup's state and latest event, and the operations the screens
// ask for (recovery phrases, backup restore, new keys, the link code, the
// local wipe of the key material).
//
// Every SDK operation goes through the weakly held client; without one (or
// with a client whose handle is 0) it reports failure and calls nothing. The
// recovery phrases waiting for a state are a part of their own
// (e2ee_status_phrases.h).
//
// The app builds one for its run (app/entry) and passes it on; tests build
// their own.
//
// Thread safety: main thread only, where it is made. The callbacks reach it
// through queued jobs, one per event, in the order the
// SDK raised them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include "app/client/e2ee_status_phrases.h"

namespace kandro::app {

class KandroClient;

class E2EEStatus : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)
  Q_PROPERTY(bool showUpdateOtherDevices READ showUpdateOtherDevices WRITE setShowUpdateOtherDevices
                 NOTIFY showUpdateOtherDevicesChanged)
  Q_PROPERTY(QString backupEvent READ backupEventText NOTIFY backupChanged)
  Q_PROPERTY(qint64 backupRetryAfter READ backupRetryAfter NOTIFY backupChanged)
  Q_PROPERTY(QString backupState READ backupState NOTIFY backupStateChanged)

 public:
  // (sender, recipient, message id, timestamp in ms) of a message that
  // waits for its key and shows a row.
  using WaitingMessageHook = std::function<void(const QString& sender, const QString& recipient,
                                                const QString& messageId, int64_t timestamp)>;

  E2EEStatus() = default;

  // While a state was reported since launch, whether it is "ready"; before
  // that, the flag the previous run stored (false when none).
  bool deviceReady() const;

  // "" until the first state event, then the SDK's text as reported.
  QString state() const { return state_; }
  // The latest error event's text; none before one or after resetKeys().
  std::optional<QString> lastError() const { return lastError_; }
  QString lastErrorText() const { return lastError_.value_or(QString()); }
  bool showUpdateOtherDevices() const { return showUpdateOtherDevices_; }
  void setShowUpdateOtherDevices(bool on);
  // Peers whose keys changed since launch; screens may take entries out.
  QSet<QString> changedPeers() const { return changedPeers_; }
  void setChangedPeers(const QSet<QString>& peers);
  // Peer id to its encryption state text; "unknown" is never stored.
  QMap<QString, QString> peerStates() const { return peerStates_; }
  // The latest backup event; none before one or after an operation cleared it.
  std::optional<QString> backupEvent() const { return backupEvent_; }
  QString backupEventText() const { return backupEvent_.value_or(QString()); }
  qint64 backupRetryAfter() const { return backupRetryAfter_; }
  // "none", "off", "on" or "stale".
  QString backupState() const { return backupState_; }

  // Recovery phrases to use once the state allows: the phrase is handed to
  // the SDK at the next "ready", the restore phrase restores the backup at
  // the next "needs_link". The first is cleared once the SDK took it. A
  // restore answers later with a backup event: the restore phrase is cleared
  // by "restored", and by "invalid_codeword" or "none" for the restore it
  // started; after any other answer (or a quit before one) it is tried again
  // at the next "needs_link". A client set later loads the kept phrases of
  // its user that are not already held.
  E2EEPendingPhrases& pendingPhrases() { return phrases_; }

  // Installed by the app state model; called on the main thread.
  void setOnWaitingMessage(WaitingMessageHook hook) { onWaitingMessage_ = std::move(hook); }

  // The client the operations call through; null once it is gone.
  std::shared_ptr<KandroClient> client() const { return client_.lock(); }
  void setClient(std::weak_ptr<KandroClient> client);

  // Operations of the screens; false or none without a client.
  void refreshPeerState(const QString& peer);
  void refreshBackupState();
  bool useCodeword(const QString& phrase);
  bool setCodeword(const QString& phrase, const QString& password);
  bool restoreBackup(const QString& phrase);
  // Switches the key backup on or off (nothing is sent without a client),
  // then reads the backup state back in every case; the SDK's answer itself
  // is not used.
  void setBackupOn(bool on);
  bool resetKeys(const QString& password);
  std::optional<QString> linkCode();
  // Removes every keychain item of the key store's service and its peer
  // folder; the published fields and the stored flag stay.
  void reset();

  // The main-thread handlers of the SDK's events (e2ee_entries.cpp).
  void applyState(const QString& state);
  void peerKeysChanged(const QString& peer, const QString& kind);
  void noteError(const QString& text);
  void noteBackup(const QString& event, int64_t retryAfter);
  void noteAccountKeyCreated();
  void noteWaitingMessage(const QString& sender, const QString& recipient, const QString& messageId,
                          int64_t timestamp);
  void noteVerification(const QString& document);
  // A message the SDK refused to send (`reason`: its code, "failed" when it
  // gave none) and a sealed media document the SDK sent; told on as
  // `sendFailed` and `sealedMediaSent`.
  void noteSendFailed(const QString& messageId, const QString& reason);
  void noteSealedMediaSent(const QString& document);

 signals:
  void stateChanged();
  void lastErrorChanged();
  void showUpdateOtherDevicesChanged();
  void changedPeersChanged();
  void peerStatesChanged();
  void backupChanged();
  void backupStateChanged();
  void clientChanged();
  // The keys of `peer` changed or arrived: the verification store asks again
  // whether the peer is verified.
  void peerKeysArrived(const QString& peer);
  // A verification event's JSON, for the verification store.
  void verificationEvent(const QString& document);
  // The SDK refused to send the message `id` (`code`: why); the app state
  // marks its row failed.
  void sendFailed(const QString& id, const QString& code);
  // The JSON of a sealed media document the SDK sent; the app state records
  // it with its message.
  void sealedMediaSent(const QString& json);

 private:
  // The handle of the client, 0 without one.
  unsigned long long handle() const;
  // The user id of the client; empty without one.
  QString clientUser() const;

  QString state_;
  std::optional<QString> lastError_;
  bool showUpdateOtherDevices_ = false;
  QSet<QString> changedPeers_;
  WaitingMessageHook onWaitingMessage_;
  std::weak_ptr<KandroClient> client_;
  std::optional<QString> backupEvent_;
  qint64 backupRetryAfter_ = 0;
  QString backupState_ = QStringLiteral("none");
  E2EEPendingPhrases phrases_{[this] { return clientUser(); }};
  // A restore with the pending restore phrase runs on the current client.
  bool restoringPending_ = false;
  QMap<QString, QString> peerStates_;
};

}  // namespace kandro::app
