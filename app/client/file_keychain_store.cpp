#include "app/client/file_keychain_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace kandro::app {
namespace {

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// Creates the folder (and missing parents) with mode 0700.
bool ensureFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) {
    return true;
  }
  const QString parent = QFileInfo(folder).path();
  if (parent != folder && !ensureFolder(parent)) {
    return false;
  }
  const QByteArray native = QFile::encodeName(folder);
  return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

}  // namespace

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
  QJsonParseError err{};
  QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    return std::nullopt;
  }
  return doc.object();
}

bool FileKeychainStore::store(const QJsonObject& all) const {
  const QString folder = QFileInfo(path_).path();
  if (!ensureFolder(folder)) {
    return false;
  }
  const QByteArray tmp = QFile::encodeName(path_ + ".tmp");
  const QByteArray target = QFile::encodeName(path_);
  ::unlink(tmp.constData());
  int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const bool written =
      writeAll(fd, QJsonDocument(all).toJson(QJsonDocument::Compact)) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(tmp.constData(), target.constData()) != 0) {
    ::unlink(tmp.constData());
    return false;
  }
  // Make the rename itself durable.
  int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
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

}  // namespace kandro::app
