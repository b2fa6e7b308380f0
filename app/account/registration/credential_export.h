// Handing new credentials to the user: the clipboard and the CSV file that a
// password manager imports.
//
// Thread safety: main thread only (clipboard, file dialog); `phraseCsvText`,
// `credentialText` and `writeOwnerOnlyFile` are pure or self-contained and
// safe anywhere.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "app/client/identity_service.h"

namespace kandro::account {

// The CSV text: the header "Title,URL,Username,Password,Notes,OTPAuth", one
// record of six quoted fields (quotes doubled) and a final line feed.
QString phraseCsvText(const QString& username, const std::optional<QString>& password,
                      const std::optional<QString>& phrase);

// Writes `data` to `path` readable by its owner only (0600). False, and no
// file left behind, when that fails.
bool writeOwnerOnlyFile(const QString& path, const QByteArray& data);

// Asks where to save the CSV file (the downloads folder, "Kandro.csv",
// offered first) and writes it there owner-only. False when the user
// cancelled, the write failed, or the app has no widgets for the dialog.
bool askAndSaveCredentialsCsv(const QString& username, const std::optional<QString>& password,
                              const QString& phrase);

// Puts `text` on the clipboard as plain text. A secret also carries the hint
// that clipboard managers keep no history of it, and is taken off again after
// a minute unless the clipboard changed meanwhile.
void copyToClipboard(const QString& text, bool secret);

// The seconds a copied secret stays on the clipboard.
inline constexpr int kSecretClipboardSeconds = 60;

// One part of new credentials, named by a screen's enum with the members
// Username, Password and Codeword; "" without credentials.
template <typename Which>
QString credentialText(const std::optional<app::IdentityService::RegistrationResult>& result,
                       Which which) {
  if (!result) return {};
  switch (which) {
    case Which::Username:
      return result->username;
    case Which::Password:
      return result->password;
    case Which::Codeword:
      return result->codeword;
  }
  return {};
}

// Copies that part: the password and the phrase as secrets (copyToClipboard).
template <typename Which>
void copyCredentialText(const std::optional<app::IdentityService::RegistrationResult>& result,
                        Which which) {
  copyToClipboard(credentialText(result, which), which != Which::Username);
}

}  // namespace kandro::account
