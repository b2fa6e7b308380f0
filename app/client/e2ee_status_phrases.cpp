#include "app/client/e2ee_status_phrases.h"

#include <utility>

#include <QByteArray>

#include "app/client/e2ee_key_store.h"
#include "app/platform/keychain_store.h"

namespace kandro::app {

QString E2EEPendingPhrases::phraseAccount(const QString& user) {
  return QStringLiteral("app.pending_phrase/") + user;
}

QString E2EEPendingPhrases::restorePhraseAccount(const QString& user) {
  return QStringLiteral("app.pending_restore_phrase/") + user;
}

void E2EEPendingPhrases::keep(const QString& account, const std::optional<QString>& phrase) {
  std::shared_ptr<KeychainStore> keychain = defaultKeychainStore();
  const QString service = QLatin1String(E2EEKeyStore::kService);
  if (phrase) {
    keychain->write(service, account, phrase->toUtf8());
  } else {
    keychain->remove(service, account);
  }
}

void E2EEPendingPhrases::setPhrase(std::optional<QString> phrase, const QString& user) {
  const QString owner = user.isEmpty() ? clientUser_() : user;
  if (!owner.isEmpty()) keep(phraseAccount(owner), phrase);
  phrase_ = std::move(phrase);
}

void E2EEPendingPhrases::setRestorePhrase(std::optional<QString> phrase, const QString& user) {
  const QString owner = user.isEmpty() ? clientUser_() : user;
  if (!owner.isEmpty()) keep(restorePhraseAccount(owner), phrase);
  restorePhrase_ = std::move(phrase);
}

void E2EEPendingPhrases::loadKept(const QString& user) {
  if (user.isEmpty()) return;
  std::shared_ptr<KeychainStore> keychain = defaultKeychainStore();
  const QString service = QLatin1String(E2EEKeyStore::kService);
  if (!phrase_) {
    if (auto kept = keychain->read(service, phraseAccount(user))) {
      phrase_ = QString::fromUtf8(*kept);
    }
  }
  if (!restorePhrase_) {
    if (auto kept = keychain->read(service, restorePhraseAccount(user))) {
      restorePhrase_ = QString::fromUtf8(*kept);
    }
  }
}

}  // namespace kandro::app
