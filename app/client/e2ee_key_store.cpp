#include "app/client/e2ee_key_store.h"

#include <climits>
#include <cstring>

#include <QDir>
#include <QFile>

#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/owner_only_file.h"

namespace kandro::app {
namespace {

// NAME_MAX less the ".tmp" of the temporary file beside it.
constexpr qsizetype kMaxFileNameBytes = NAME_MAX - 4;

}  // namespace

QString E2EEKeyStore::folder() { return appDataFolder() + QStringLiteral("/e2ee"); }

void E2EEKeyStore::removeAll(KeychainStore& keychain) {
  // The keychain offers no delete-by-service: the items go one by one. The
  // bound keeps a keychain whose removal fails from answering the same item
  // for ever.
  const QString service = QLatin1String(kService);
  for (int i = 0; i < 100000; ++i) {
    std::optional<std::pair<QString, QByteArray>> item = keychain.readAny(service);
    if (!item) break;
    keychain.remove(service, item->first);
  }
  QDir(folder()).removeRecursively();
}

std::optional<QString> E2EEKeyStore::peerFilePath(const QString& key) {
  if (!key.contains(QLatin1String(kPeerMarker))) return std::nullopt;
  QString name = key;
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  name += QStringLiteral(".json");
  // One component that names no folder; the mapping above already ensures
  // it, this keeps it true whatever the mapping becomes.
  if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == "." || name == "..") {
    return std::nullopt;
  }
  if (QFile::encodeName(name).size() > kMaxFileNameBytes) return std::nullopt;
  return folder() + QLatin1Char('/') + name;
}

std::optional<QByteArray> E2EEKeyStore::load(const QString& key) {
  if (!key.contains(QLatin1String(kPeerMarker))) {
    return defaultKeychainStore()->read(QLatin1String(kService), key);
  }
  const std::optional<QString> path = peerFilePath(key);
  if (!path) return std::nullopt;
  std::lock_guard<std::mutex> g(filesMu_);
  QFile file(*path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

bool E2EEKeyStore::save(const QString& key, const QByteArray& value) {
  if (!key.contains(QLatin1String(kPeerMarker))) {
    return defaultKeychainStore()->write(QLatin1String(kService), key, value);
  }
  const std::optional<QString> path = peerFilePath(key);
  if (!path) return false;
  std::lock_guard<std::mutex> g(filesMu_);
  return writeOwnerOnlyFileAtomically(*path, value);
}

char* e2eeLoadKeyState(char* key, void* ctx) {
  if (key == nullptr || ctx == nullptr) return nullptr;
  const std::optional<QByteArray> value =
      static_cast<E2EEKeyStore*>(ctx)->load(QString::fromUtf8(key));
  if (!value) return nullptr;
  // A value holding a NUL byte would be cut short by the C string; none of
  // the SDK's values does (they came in as C strings).
  return ::strdup(value->constData());
}

int e2eeSaveKeyState(char* key, char* value, void* ctx) {
  if (key == nullptr || value == nullptr || ctx == nullptr) return 0;
  return static_cast<E2EEKeyStore*>(ctx)->save(QString::fromUtf8(key), QByteArray(value)) ? 1 : 0;
}

}  // namespace kandro::app
