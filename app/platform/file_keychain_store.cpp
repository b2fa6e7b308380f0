#include "app/platform/file_keychain_store.h"

#include <sys/stat.h>

#include <QFile>
#include <QJsonDocument>

#include "app/platform/owner_only_file.h"
#include "app/platform/qt_json_reader.h"

namespace kandro::app {

FileKeychainStore::FileKeychainStore(QString path) : path_(std::move(path)) {}

std::optional<QJsonObject> FileKeychainStore::load() const {
  QFile file(path_);
  if (!file.exists()) {
    return QJsonObject();
  }
  if (!file.open(QIODevice::ReadOnly)) {
    return std::nullopt;
  }
  // A file left readable by others (copied in by hand, older umask) is
  // narrowed back to its owner.
  const QByteArray native = QFile::encodeName(path_);
  struct stat st {};
  if (::stat(native.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
    ::chmod(native.constData(), 0600);
  }
  // Every secret of the app in one file, the key store of end-to-end
  // encryption among them.
  const std::optional<QJsonDocument> doc =
      readQtJson(file.readAll(), kandro::json::kLargeDocumentLimits);
  if (!doc || !doc->isObject()) {
    return std::nullopt;
  }
  return doc->object();
}

bool FileKeychainStore::store(const QJsonObject& all) const {
  return writeOwnerOnlyFileAtomically(path_, QJsonDocument(all).toJson(QJsonDocument::Compact));
}

std::optional<QByteArray> FileKeychainStore::read(const QString& service, const QString& account) {
  std::lock_guard lock(mu_);
  auto all = load();
  if (!all) {
    return std::nullopt;
  }
  const QJsonValue value = all->value(service).toObject().value(account);
  if (!value.isString()) {
    return std::nullopt;
  }
  auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) {
    return std::nullopt;
  }
  return *decoded;
}

bool FileKeychainStore::write(const QString& service, const QString& account,
                              const QByteArray& data) {
  std::lock_guard lock(mu_);
  auto all = load();
  if (!all) {
    return false;
  }
  QJsonObject items = all->value(service).toObject();
  items.insert(account, QString::fromLatin1(data.toBase64()));
  all->insert(service, items);
  return store(*all);
}

void FileKeychainStore::remove(const QString& service, const QString& account) {
  std::lock_guard lock(mu_);
  auto all = load();
  if (!all) {
    return;
  }
  QJsonObject items = all->value(service).toObject();
  if (!items.contains(account)) {
    return;
  }
  items.remove(account);
  if (items.isEmpty()) {
    all->remove(service);
  } else {
    all->insert(service, items);
  }
  (void)store(*all);
}

std::optional<std::pair<QString, QByteArray>> FileKeychainStore::readAny(const QString& service) {
  std::lock_guard lock(mu_);
  auto all = load();
  if (!all) {
    return std::nullopt;
  }
  const QJsonObject items = all->value(service).toObject();
  // QJsonObject keeps its keys sorted, so the first decodable one is the
  // smallest account name.
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (!it.value().isString()) {
      continue;
    }
    auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
      return std::make_pair(it.key(), *decoded);
    }
  }
  return std::nullopt;
}

std::optional<std::vector<FileKeychainStore::Item>> FileKeychainStore::items() {
  std::lock_guard lock(mu_);
  auto all = load();
  if (!all) {
    return std::nullopt;
  }
  std::vector<Item> out;
  for (auto service = all->begin(); service != all->end(); ++service) {
    const QJsonObject accounts = service.value().toObject();
    for (auto it = accounts.begin(); it != accounts.end(); ++it) {
      if (!it.value().isString()) {
        continue;
      }
      auto decoded = QByteArray::fromBase64Encoding(it.value().toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
      if (decoded) {
        out.push_back({service.key(), it.key(), *decoded});
      }
    }
  }
  return out;
}

bool FileKeychainStore::erase() {
  std::lock_guard lock(mu_);
  QFile file(path_);
  return !file.exists() || file.remove();
}

}  // namespace kandro::app
