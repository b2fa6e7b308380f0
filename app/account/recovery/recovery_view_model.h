// `RecoveryViewModel`: the state behind the account-recovery sheet. A user
// who lost the password gets new credentials either by e-mail (a reset link
// is mailed and its token redeemed on this device) or with the user name and
// the recovery phrase alone. Both ways end in `Credentials` with the new
// credentials held in its part `credentials` (`RecoveredCredentials`).
//
// Every network step is one identity exchange on the identity queue
// (IdentityService). reset() does not stop an exchange that is running, so
// each exchange carries the generation it was started in and its outcome is
// dropped when a reset came in between: a reopened sheet never shows the
// answer to a request of the previous presentation.
//
// Secrets are not published as properties: the typed phrase is only
// written in (`setDirectCodeword`), and the credentials are read one at a
// time from `credentials` while the screen shows them.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/account/recovery/recovered_credentials.h"
#include "app/client/identity_service.h"

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::account {

class RecoveryViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(Phase phase READ phase WRITE setPhase NOTIFY phaseChanged)
  // The text of the Failed phase.
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
  // Whether the typed phrase is blank (the phrase itself stays inside).
  Q_PROPERTY(bool directCodewordBlank READ directCodewordBlank NOTIFY directCodewordChanged)
  Q_PROPERTY(QString manualLinkOrToken READ manualLinkOrToken WRITE setManualLinkOrToken NOTIFY
                 manualLinkOrTokenChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
  Q_PROPERTY(QString inlineError READ inlineError NOTIFY inlineErrorChanged)
  Q_PROPERTY(bool hasInlineError READ hasInlineError NOTIFY inlineErrorChanged)
  // The new credentials once the recovery got them.
  Q_PROPERTY(kandro::account::RecoveredCredentials* credentials READ credentials CONSTANT)
  Q_PROPERTY(bool holdsSession READ holdsSession NOTIFY holdsSessionChanged)
  // The session that the finished recovery signs in; none: finishing only
  // announces `completed`.
  Q_PROPERTY(
      kandro::account::ChatSurface* session READ session WRITE setSession NOTIFY sessionChanged)

 public:
  enum class Phase {
    ChooseMethod,
    EnterEmail,
    WaitingForLink,
    Redeeming,
    EnterCodewordDirect,
    Credentials,
    Failed
  };
  Q_ENUM(Phase)

  explicit RecoveryViewModel(QObject* parent = nullptr);
  // The encryption status it acts through (none: as without encryption); it
  // must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  Phase phase() const { return phase_; }
  // The screen's method choice writes the phase directly (see choose()).
  void setPhase(Phase p) { setPhase(p, QString()); }
  QString failureMessage() const { return failureMessage_; }
  QString email() const { return email_; }
  void setEmail(const QString& v);
  QString username() const { return username_; }
  void setUsername(const QString& v);
  Q_INVOKABLE void setDirectCodeword(const QString& v);
  bool directCodewordBlank() const { return directCodeword_.trimmed().isEmpty(); }
  QString manualLinkOrToken() const { return manualLinkOrToken_; }
  void setManualLinkOrToken(const QString& v);
  bool isBusy() const { return isBusy_; }
  QString inlineError() const { return inlineError_.value_or(QString()); }
  bool hasInlineError() const { return inlineError_.has_value(); }
  RecoveredCredentials* credentials() const { return &credentials_; }
  // Redeeming and Credentials hold the session; a phrase recovery holds it
  // while it runs.
  bool holdsSession() const;
  ChatSurface* session() const { return session_; }
  void setSession(ChatSurface* session);

  // Back to the beginning: EnterEmail with `startWithEmail`, else
  // ChooseMethod; `username` prefilled, every other field cleared.
  Q_INVOKABLE void reset(const QString& username, bool startWithEmail);
  // The method choice: clears the inline error and shows `p`.
  Q_INVOKABLE void choose(Phase p);
  // Redeems the token of a recovery link. Does nothing for a blank token,
  // while a redemption runs, or once a result is held.
  Q_INVOKABLE void redeem(const QString& token);
  // Asks the service to mail a reset link to `email`.
  Q_INVOKABLE void requestEmailLink();
  // Redeems the token of a pasted link, or the pasted text itself.
  Q_INVOKABLE void redeemManualEntry();
  // Recovery with the user name and the typed phrase.
  Q_INVOKABLE void recoverWithPhrase();
  // Leaves Failed: back to the link wait when an address was typed, else to
  // the method choice.
  Q_INVOKABLE void tryAgain();

  // The user finished: signs the chat view model in with the new session
  // and announces `completed`.
  Q_INVOKABLE void finish();

  // Where a phrase that the service kept goes, with the account's user name,
  // so that the key backup can be restored with it; by default the shared
  // encryption status (which keeps it in the keychain until used).
  void setPendingRestoreSink(std::function<void(const QString& phrase, const QString& user)> s) {
    pendingRestoreSink_ = std::move(s);
  }

 signals:
  void phaseChanged();
  void emailChanged();
  void usernameChanged();
  void directCodewordChanged();
  void manualLinkOrTokenChanged();
  void isBusyChanged();
  void inlineErrorChanged();
  void holdsSessionChanged();
  void sessionChanged();
  void completed();

 private:
  app::E2EEStatus* status_ = nullptr;
  void setPhase(Phase p, const QString& failure);
  void setBusy(bool v);
  void setInlineError(std::optional<QString> v);
  // Emits holdsSessionChanged when the value moved since the last call.
  void noteHold();

  Phase phase_ = Phase::ChooseMethod;
  QString failureMessage_;
  QString email_, username_, directCodeword_, manualLinkOrToken_;
  bool isBusy_ = false;
  std::optional<QString> inlineError_;
  // Mutable: QML reaches the part through a const reader.
  mutable RecoveredCredentials credentials_;
  bool isRedeeming_ = false;
  // Counts resets; an exchange's outcome applies only in its own generation.
  uint64_t generation_ = 0;
  bool heldSession_ = false;
  QPointer<ChatSurface> session_;
  std::function<void(const QString&, const QString&)> pendingRestoreSink_;
};

}  // namespace kandro::account
