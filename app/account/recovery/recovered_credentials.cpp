#include "app/account/recovery/recovered_credentials.h"

#include "app/account/registration/credential_export.h"
#include "app/account/registration/phrase_words.h"

namespace kandro::account {

void RecoveredCredentials::setResult(std::optional<app::IdentityService::RegistrationResult> r) {
  if (!r && !result_) return;
  result_ = std::move(r);
  emit resultChanged();
}

QString RecoveredCredentials::credential(Credential which) const {
  return credentialText(result_, which);
}

void RecoveredCredentials::copyCredential(Credential which) const {
  copyCredentialText(result_, which);
}

bool RecoveredCredentials::checkPhrase(const QString& typed) const {
  return result_ && !result_->codeword.isEmpty() && phrasesMatch(typed, result_->codeword);
}

bool RecoveredCredentials::saveCredentialsFile() const {
  // Without a new phrase there is nothing worth a file.
  if (!result_ || phraseUnchanged()) return false;
  return askAndSaveCredentialsCsv(result_->username, result_->password, result_->codeword);
}

}  // namespace kandro::account
