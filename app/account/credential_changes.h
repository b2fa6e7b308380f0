// `CredentialChanges`: the signed-in account's e-mail change and password
// reset, both proved with the recovery phrase. A request goes out over the
// session's current client at once; the service answers later through that
// client's handlers, which the session hands here
// (`SessionConnection::accountAnswers`). The e-mail and password sheets bind to
// this object.
//
// An accepted password reset moves the stored session to the new refresh
// token and drops the refresher's cached access token, so the next
// connection asks for one with the new credentials.
//
// Threads: the object lives on the main thread and every property is read and
// written there. The SDK calls run on its own pool with the client captured
// when they start; their outcome comes back with a queued call that is dropped
// when the object is gone. The destructor waits for that pool.
#pragma once

#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "app/client/session_refresher.h"
#include "app/client/session_store.h"

namespace kandro::account {

class SessionConnection;

class CredentialChanges : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the credential changes are made by the app")
  Q_PROPERTY(bool isChangingEmail READ isChangingEmail NOTIFY changeEmailStateChanged)
  Q_PROPERTY(QString changeEmailError READ changeEmailError NOTIFY changeEmailStateChanged)
  Q_PROPERTY(bool changeEmailSucceeded READ changeEmailSucceeded WRITE setChangeEmailSucceeded
                 NOTIFY changeEmailStateChanged)
  Q_PROPERTY(bool isChangingPassword READ isChangingPassword NOTIFY changePasswordStateChanged)
  Q_PROPERTY(QString changePasswordError READ changePasswordError NOTIFY changePasswordStateChanged)
  Q_PROPERTY(bool changePasswordSucceeded READ changePasswordSucceeded WRITE
                 setChangePasswordSucceeded NOTIFY changePasswordStateChanged)

 public:
  // The stored sessions and the refresher the chat view model connects with;
  // either may be null.
  struct Deps {
    std::shared_ptr<app::SessionStore> sessions;
    app::SessionRefresher* refresher = nullptr;
  };
  // `session` must outlive this object; its client's answers come here
  // from now on.
  CredentialChanges(SessionConnection& session, Deps deps, QObject* parent = nullptr);
  ~CredentialChanges() override;

  // A null QString stands for "no error".
  bool isChangingEmail() const { return isChangingEmail_; }
  const QString& changeEmailError() const { return changeEmailError_; }
  bool changeEmailSucceeded() const { return changeEmailSucceeded_; }
  bool isChangingPassword() const { return isChangingPassword_; }
  const QString& changePasswordError() const { return changePasswordError_; }
  bool changePasswordSucceeded() const { return changePasswordSucceeded_; }
  // The sheets' "Done" lowers the sent flags.
  void setChangeEmailSucceeded(bool v);
  void setChangePasswordSucceeded(bool v);

  Q_INVOKABLE void changeEmail(const QString& newEmail, const QString& recoveryPhrase);
  Q_INVOKABLE void changePassword(const QString& recoveryPhrase);
  // The screen texts of the answers' error codes.
  static QString changeEmailErrorText(const QString& code);
  static QString changePasswordErrorText(const QString& code);

 signals:
  void changeEmailStateChanged();
  void changePasswordStateChanged();

 private:
  void onEmailChanged(const QString& code);
  void onPasswordChanged(const std::optional<QString>& refreshToken,
                         const std::optional<QString>& error);

  SessionConnection& chat_;
  Deps deps_;
  QThreadPool pool_;
  bool isChangingEmail_ = false;
  QString changeEmailError_;
  bool changeEmailSucceeded_ = false;
  bool isChangingPassword_ = false;
  QString changePasswordError_;
  bool changePasswordSucceeded_ = false;
};

}  // namespace kandro::account
