// `RootSheets`: the account sheets over the main window (about, sign-up,
// recovery, e-mail change confirmation) and the confirmation tokens the app
// is opened with: each token shows its sheet and goes to it to redeem.
//
// Thread safety: main thread only.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace kandro::root {

class RootSheets : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the root view model")
  Q_PROPERTY(bool showAbout READ showAbout WRITE setShowAbout NOTIFY sheetsChanged)
  Q_PROPERTY(
      bool showRegistration READ showRegistration WRITE setShowRegistration NOTIFY sheetsChanged)
  Q_PROPERTY(bool showRecovery READ showRecovery WRITE setShowRecovery NOTIFY sheetsChanged)
  Q_PROPERTY(bool showEmailChangeConfirm READ showEmailChangeConfirm WRITE setShowEmailChangeConfirm
                 NOTIFY sheetsChanged)

 public:
  using QObject::QObject;

  bool showAbout() const { return showAbout_; }
  void setShowAbout(bool v) { set(showAbout_, v); }
  bool showRegistration() const { return showRegistration_; }
  void setShowRegistration(bool v) { set(showRegistration_, v); }
  bool showRecovery() const { return showRecovery_; }
  void setShowRecovery(bool v) { set(showRecovery_, v); }
  bool showEmailChangeConfirm() const { return showEmailChangeConfirm_; }
  void setShowEmailChangeConfirm(bool v) { set(showEmailChangeConfirm_, v); }

  void handleRegistrationToken(const QString& token);
  void handleEmailChangeToken(const QString& token);
  void handleRecoveryToken(const QString& token);
  Q_INVOKABLE void openRegistration();
  Q_INVOKABLE void openRecovery();

 signals:
  void sheetsChanged();
  // A flow was opened with a confirmation token to redeem.
  void registrationRedeemRequested(const QString& token);
  void emailChangeRedeemRequested(const QString& token);
  void recoveryRedeemRequested(const QString& token);
  // The forgot-password action: the recovery starts again from the method
  // choice (emitted before the sheet is shown).
  void recoveryRequested();

 private:
  void set(bool& flag, bool v);

  bool showAbout_ = false;
  bool showRegistration_ = false;
  bool showRecovery_ = false;
  bool showEmailChangeConfirm_ = false;
};

}  // namespace kandro::root
