// `E2EEPendingPhrases`: the recovery phrases the encryption status holds
// until the state allows their use: the phrase to hand to the SDK at the next
// "ready" and the phrase to restore the backup with at the next "needs_link".
// They are never published. Each is also kept in the keychain (service
// "org.kandro.e2ee", per user) until it is used or the device's key material
// is wiped, so a quit before the state arrives does not lose it.
//
// Thread safety: main thread only, with its status.
#pragma once

#include <functional>
#include <optional>

#include <QString>

namespace kandro::app {

class E2EEPendingPhrases {
 public:
  // `clientUser`: the user of the status's client, empty without one.
  explicit E2EEPendingPhrases(std::function<QString()> clientUser)
      : clientUser_(std::move(clientUser)) {}

  // Setting one also keeps it in the keychain for `user` (the client's user
  // when empty; kept in memory only when neither is known); setting none
  // removes that user's item.
  const std::optional<QString>& phrase() const { return phrase_; }
  void setPhrase(std::optional<QString> phrase, const QString& user = {});
  const std::optional<QString>& restorePhrase() const { return restorePhrase_; }
  void setRestorePhrase(std::optional<QString> phrase, const QString& user = {});
  // Keychain accounts of the kept phrases (under E2EEKeyStore::kService).
  static QString phraseAccount(const QString& user);
  static QString restorePhraseAccount(const QString& user);

  // Loads the kept phrases of `user` that are not already held.
  void loadKept(const QString& user);

 private:
  // Writes or (for none) removes the keychain item of `account`.
  static void keep(const QString& account, const std::optional<QString>& phrase);

  std::function<QString()> clientUser_;
  std::optional<QString> phrase_;
  std::optional<QString> restorePhrase_;
};

}  // namespace kandro::app
