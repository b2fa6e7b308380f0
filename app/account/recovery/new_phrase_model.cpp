#include "app/account/recovery/new_phrase_model.h"

#include <QQmlEngine>

#include "app/account/registration/credential_export.h"
#include "app/account/registration/phrase_words.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/client/identity_service.h"

namespace kandro::account {

NewPhraseModel::NewPhraseModel(QObject* parent) : QObject(parent) {}

void NewPhraseModel::setE2EEStatus(app::E2EEStatus* status) {
  disconnect(backupConnection_);
  status_ = status;
  if (status == nullptr) return;
  backupConnection_ = connect(status, &app::E2EEStatus::backupChanged, this, [this, status] {
    if (auto event = status->backupEvent()) applyBackupEvent(*event);
  });
}

void NewPhraseModel::classBegin() {
  if (status_ == nullptr) setE2EEStatus(app::providedByEngine<app::E2EEStatus>(qmlEngine(this)));
}

void NewPhraseModel::setPassword(const QString& v) {
  if (password_ == v) return;
  const bool wasEmpty = password_.isEmpty();
  password_ = v;
  if (wasEmpty != password_.isEmpty()) emit passwordChanged();
}

void NewPhraseModel::setSaved(bool v) {
  if (saved_ == v) return;
  saved_ = v;
  emit savedChanged();
}

void NewPhraseModel::setChecking(bool v) {
  if (checking_ == v) return;
  checking_ = v;
  emit checkingChanged();
}

void NewPhraseModel::setSending(bool v) {
  if (sending_ == v) return;
  sending_ = v;
  emit sendingChanged();
}

void NewPhraseModel::setPhrase(const QString& v) {
  if (phrase_ == v) return;
  phrase_ = v;
  emit phraseChanged();
}

void NewPhraseModel::create() { setPhrase(app::IdentityService::newCodeword()); }

void NewPhraseModel::setPhraseForTest(const QString& phrase) { setPhrase(phrase); }

QStringList NewPhraseModel::words() const { return whitespaceWords(phrase_); }

void NewPhraseModel::copyPhrase() const {
  if (!phrase_.isEmpty()) copyToClipboard(phrase_, true);
}

bool NewPhraseModel::checkPhrase(const QString& typed) const {
  return !phrase_.isEmpty() && phrasesMatch(typed, phrase_);
}

bool NewPhraseModel::saveCredentialsFile(const QString& username) const {
  if (phrase_.isEmpty()) return false;
  return askAndSaveCredentialsCsv(username, password_, phrase_);
}

void NewPhraseModel::submit() {
  if (phrase_.isEmpty()) return;
  setSending(status_ != nullptr && status_->setCodeword(phrase_, password_));
}

void NewPhraseModel::applyBackupEvent(const QString& event) {
  if (event == QLatin1String("codeword_set")) {
    emit finished();
  } else if (event == QLatin1String("invalid_password")) {
    setPhrase(QString());
    setSaved(false);
    setChecking(false);
  }
}

}  // namespace kandro::account
