// `RegistrationViewModel`: the state behind the sign-up screen. It walks a
// new user through the user name, the e-mail address, the wait for the
// confirmation link and its confirmation, and then holds the new account's
// credentials for the credentials step and the sign-in that follows.
//
// Every network step is one identity exchange on the identity queue
// (IdentityService); the view model prepares the inputs, reads the reply and
// moves its state on the main thread. Failures of the input steps land in
// `inlineError`, a failed confirmation in the `Failed` phase; nothing throws.
//
// The credentials are not published as properties: the screen reads them
// with `credential()` while it shows them, copies them with
// `copyCredential()` and checks the typed phrase with `checkPhrase()`.
//
// Thread safety: main thread only.
#pragma once

#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>

#include "app/account/chat_surface.h"
#include "app/account/username_rules.h"
#include "app/client/identity_service.h"

namespace kandro::app {
class E2EEStatus;
}

namespace kandro::account {

class RegistrationViewModel : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
  // The text of the Failed phase.
  Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
  Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
  Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
  Q_PROPERTY(QString manualLinkOrToken READ manualLinkOrToken WRITE setManualLinkOrToken NOTIFY
                 manualLinkOrTokenChanged)
  Q_PROPERTY(bool isBusy READ isBusy NOTIFY isBusyChanged)
  Q_PROPERTY(QString inlineError READ inlineError NOTIFY inlineErrorChanged)
  Q_PROPERTY(bool hasInlineError READ hasInlineError NOTIFY inlineErrorChanged)
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
  // The session that the finished registration signs in; none: finishing
  // only announces `completed`.
  Q_PROPERTY(
      kandro::account::ChatSurface* session READ session WRITE setSession NOTIFY sessionChanged)

 public:
  enum class Phase { EnterUsername, EnterEmail, WaitingForLink, Redeeming, Credentials, Failed };
  Q_ENUM(Phase)
  enum class Credential { Username, Password, Codeword };
  Q_ENUM(Credential)

  explicit RegistrationViewModel(QObject* parent = nullptr);
  // The encryption status it acts through (none: as without encryption); it
  // must outlive this object.
  void setE2EEStatus(app::E2EEStatus* status);
  // QQmlParserStatus: made by the QML engine, it takes the status that engine
  // was given (app/client/engine_services.h), unless one was set.
  void classBegin() override;
  void componentComplete() override {}

  Phase phase() const { return phase_; }
  QString failureMessage() const { return failureMessage_; }
  QString username() const { return username_; }
  void setUsername(const QString& v);
  QString email() const { return email_; }
  void setEmail(const QString& v);
  QString manualLinkOrToken() const { return manualLinkOrToken_; }
  void setManualLinkOrToken(const QString& v);
  bool isBusy() const { return isBusy_; }
  QString inlineError() const { return inlineError_.value_or(QString()); }
  bool hasInlineError() const { return inlineError_.has_value(); }
  bool hasResult() const { return result_.has_value(); }
  const std::optional<app::IdentityService::RegistrationResult>& result() const { return result_; }
  ChatSurface* session() const { return session_; }
  void setSession(ChatSurface* session);

  // Checks the name locally, then asks the service whether it is free.
  Q_INVOKABLE void submitUsername();
  // Asks the service to mail the confirmation link.
  Q_INVOKABLE void submitEmail();
  // Redeems the token of a pasted confirmation link, or the pasted text.
  Q_INVOKABLE void redeemManualEntry();
  // Back to the link wait (an e-mail address is known) or the user name.
  Q_INVOKABLE void tryAgain();
  // Confirms the registration with `token`. Does nothing while one runs or
  // once the account exists.
  Q_INVOKABLE void redeem(const QString& token);
  // Every field back to its start value.
  Q_INVOKABLE void reset();

  // What the user-name field keeps of typed text (filterUsernameInput).
  Q_INVOKABLE QString filterUsername(const QString& text) const {
    return filterUsernameInput(text);
  }

  // One credential of the result; empty without a result.
  Q_INVOKABLE QString credential(Credential which) const;
  // Puts the credential on the clipboard (password and phrase marked as
  // secrets for clipboard managers, and taken off again after a minute).
  Q_INVOKABLE void copyCredential(Credential which) const;
  // Whether `typed` is the result's phrase, ignoring case and white space.
  Q_INVOKABLE bool checkPhrase(const QString& typed) const;
  // Asks where to save the CSV file for a password manager and writes it
  // there (owner-only). False when nothing was written.
  Q_INVOKABLE bool saveCredentialsFile() const;
  // The phrase check passed: signs the chat view model in with the new
  // session and announces `completed`.
  Q_INVOKABLE void finish();

  // Where the phrase made for this account goes once confirmed, so that it
  // can become the key-backup phrase when encryption is ready; by default
  // the shared encryption status' pending phrase.
  void setPendingPhraseSink(std::function<void(const QString&)> sink) {
    pendingPhraseSink_ = std::move(sink);
  }

 signals:
  void phaseChanged();
  void usernameChanged();
  void emailChanged();
  void manualLinkOrTokenChanged();
  void isBusyChanged();
  void inlineErrorChanged();
  void resultChanged();
  void sessionChanged();
  void completed();

 private:
  app::E2EEStatus* status_ = nullptr;
  void setPhase(Phase p, const QString& failure = {});
  void setBusy(bool v);
  void setInlineError(std::optional<QString> v);

  Phase phase_ = Phase::EnterUsername;
  QString failureMessage_;
  QString username_, email_, manualLinkOrToken_;
  bool isBusy_ = false;
  std::optional<QString> inlineError_;
  std::optional<app::IdentityService::RegistrationResult> result_;
  bool isRedeeming_ = false;
  QPointer<ChatSurface> session_;
  std::function<void(const QString&)> pendingPhraseSink_;
};

// The saved server address (the service's host when none) and the saved
// skip-TLS choice, read now, with the transport mode "auto".
app::IdentityService::Target savedIdentityTarget();

}  // namespace kandro::account
