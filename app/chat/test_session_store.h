// The session store the chat tests and screen fixtures run on: the given
// keychain, the user settings in "<folder>/session.ini" and app version
// "2.4.0".
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "app/client/session_store.h"
#include "app/platform/keychain_store.h"

namespace kandro::chat::testing {

inline std::shared_ptr<app::SessionStore> testSessionStore(
    std::shared_ptr<app::KeychainStore> keychain, const QString& folder) {
  return std::make_shared<app::SessionStore>(
      std::move(keychain),
      [folder] {
        return std::make_unique<QSettings>(folder + "/session.ini", QSettings::IniFormat);
      },
      [] { return QStringLiteral("2.4.0"); });
}

}  // namespace kandro::chat::testing
