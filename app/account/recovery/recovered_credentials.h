// `RecoveredCredentials`: the new credentials a finished account recovery
// holds until the user has saved them: the user name, the new password and
// the recovery phrase, which is empty when the service kept the old one.
//
// Secrets are not published as properties: the screen reads one credential
// with `credential()` while it shows it.
//
// Thread safety: main thread only.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/client/identity_service.h"

namespace kandro::account {

class RecoveredCredentials : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the recovery view model holds its credentials")
  Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
  // The service kept the recovery phrase: the result carries none.
  Q_PROPERTY(bool phraseUnchanged READ phraseUnchanged NOTIFY resultChanged)

 public:
  enum class Credential { Username, Password, Codeword };
  Q_ENUM(Credential)

  using QObject::QObject;

  bool hasResult() const { return result_.has_value(); }
  bool phraseUnchanged() const { return result_ && result_->codeword.isEmpty(); }
  const std::optional<app::IdentityService::RegistrationResult>& result() const { return result_; }
  // Announces a change unless both the old and the new are none.
  void setResult(std::optional<app::IdentityService::RegistrationResult> r);

  // One credential of the result; empty without a result.
  Q_INVOKABLE QString credential(Credential which) const;
  // Puts the credential on the clipboard (password and phrase as secrets).
  Q_INVOKABLE void copyCredential(Credential which) const;
  // Whether `typed` is the result's phrase, ignoring case and white space.
  Q_INVOKABLE bool checkPhrase(const QString& typed) const;
  // Asks where to save the CSV file for a password manager and writes it
  // there (owner-only). False when nothing was written or there is no new
  // phrase to save.
  Q_INVOKABLE bool saveCredentialsFile() const;

 signals:
  void resultChanged();

 private:
  std::optional<app::IdentityService::RegistrationResult> result_;
};

}  // namespace kandro::account
