#include "share-extension/share_outbox.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>

#include "app/platform/owner_only_file.h"
#include "share-extension/share_plain_file.h"

namespace kandro::share {
namespace {

constexpr QFile::Permissions kOwnerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

QString outboxPathIn(const QString& root) { return root + QStringLiteral("/outbox"); }

// When the staged folder was made: its birth time where the file system
// keeps one, else its last change (an old folder would otherwise stay for
// ever). Nothing when neither can be read.
std::optional<double> birthOrChangeTime(const QString& path) {
  struct statx info {};
  const QByteArray native = QFile::encodeName(path);
  if (statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) !=
      0) {
    return std::nullopt;
  }
  if (info.stx_mask & STATX_BTIME) {
    return double(info.stx_btime.tv_sec) + info.stx_btime.tv_nsec / 1e9;
  }
  if (info.stx_mask & STATX_MTIME) {
    return double(info.stx_mtime.tv_sec) + info.stx_mtime.tv_nsec / 1e9;
  }
  return std::nullopt;
}

// An entry's "entry.json", read only from a real entry folder and only when
// it is a regular file: a link to somewhere else or a pipe (which would
// block the read for ever) is refused.
std::optional<QByteArray> readEntryDocument(const QString& folder) {
  const UniqueFd directory = openRealFolder(folder);
  if (!directory.valid()) return std::nullopt;
  PlainFile document = openPlainFileIn(directory.get(), QStringLiteral("entry.json"), false);
  if (!document.fd.valid()) return std::nullopt;
  QFile file;
  if (!file.open(document.fd.release(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    return std::nullopt;
  }
  return file.readAll();
}

// Removes an abandoned staged item. A folder goes with its content; anything
// else (a link planted under a staged name) goes by its name alone, so that
// nothing it points to is touched.
void removeStaged(const QString& path) {
  struct stat info {};
  const QByteArray native = QFile::encodeName(path);
  if (lstat(native.constData(), &info) != 0) return;
  if (S_ISDIR(info.st_mode)) {
    QDir(path).removeRecursively();
  } else {
    ::unlink(native.constData());
  }
}

double systemNow() { return QDateTime::currentMSecsSinceEpoch() / 1000.0; }

void fail(ShareOutbox::Failure* failure, int code, const QString& text) {
  if (failure) *failure = ShareOutbox::Failure{code, text};
}

}  // namespace

std::optional<double> ShareOutbox::stagedCreationTime(const QString& path) {
  return birthOrChangeTime(path);
}

std::optional<QString> ShareOutbox::rootPath() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (data.isEmpty()) return std::nullopt;
  return data + QStringLiteral("/kandro/group/share");
}

std::optional<QString> ShareOutbox::ensureOutboxDirectory() {
  const auto root = rootPath();
  if (!root) return std::nullopt;
  const QString outbox = outboxPathIn(*root);
  if (!app::ensureOwnerOnlyFolder(*root) || !app::ensureOwnerOnlyFolder(outbox))
    return std::nullopt;
  return outbox;
}

std::optional<QString> ShareOutbox::newEntryDirectory(Failure* failure) {
  const auto root = rootPath();
  if (!root) {
    fail(failure, kNoSuchFile, QStringLiteral("no share folder"));
    return std::nullopt;
  }
  const QString outbox = outboxPathIn(*root);
  const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  const QString path = outbox + QLatin1Char('/') + name + QStringLiteral(".partial");
  if (!app::ensureOwnerOnlyFolder(*root) || !app::ensureOwnerOnlyFolder(outbox) ||
      !QDir().mkdir(path, kOwnerOnly)) {
    const int code = errno ? errno : EIO;
    fail(failure, code, QStringLiteral("cannot create %1: %2").arg(path, strerror(code)));
    return std::nullopt;
  }
  return path;
}

bool ShareOutbox::commit(const Entry& entry, const QString& directory, Failure* failure) {
  QSaveFile document(directory + QStringLiteral("/entry.json"));
  if (!document.open(QIODevice::WriteOnly) || document.write(encodeEntry(entry)) < 0 ||
      !document.commit()) {
    fail(failure, EIO, QStringLiteral("cannot write entry.json: %1").arg(document.errorString()));
    return false;
  }
  static const QString suffix = QStringLiteral(".partial");
  if (!directory.endsWith(suffix)) return true;
  const QByteArray from = QFile::encodeName(directory);
  const QByteArray to = QFile::encodeName(directory.chopped(suffix.size()));
  // Never over an existing entry: a taken final name fails the commit.
  if (renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) != 0) {
    const int code = errno;
    fail(failure, code, QStringLiteral("cannot commit %1: %2").arg(directory, strerror(code)));
    return false;
  }
  return true;
}

void ShareOutbox::discard(const QString& directory) { QDir(directory).removeRecursively(); }

std::vector<ShareOutbox::Target> ShareOutbox::readTargets() {
  const auto root = rootPath();
  if (!root) return {};
  QFile file(*root + QStringLiteral("/targets.json"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return decodeTargets(file.readAll()).value_or(std::vector<Target>{});
}

void ShareOutbox::writeTargets(const std::vector<Target>& targets) {
  const auto root = rootPath();
  if (!root) return;
  app::ensureOwnerOnlyFolder(*root);
  QSaveFile file(*root + QStringLiteral("/targets.json"));
  if (!file.open(QIODevice::WriteOnly)) return;
  file.write(encodeTargets(targets));
  file.commit();
}

std::vector<std::pair<QString, ShareOutbox::Entry>> ShareOutbox::readEntries(
    const std::function<double()>& now) {
  const auto root = rootPath();
  if (!root) return {};
  QDir outbox(outboxPathIn(*root));
  if (!outbox.exists()) return {};
  const double current = now ? now() : systemNow();
  std::vector<std::pair<QString, Entry>> entries;
  const QStringList names = outbox.entryList(
      QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
  for (const QString& name : names) {
    const QString path = outbox.filePath(name);
    if (name.endsWith(QStringLiteral(".partial"))) {
      const double created = stagedCreationTime(path).value_or(current);
      if (current - created > kStaleStagedAge) removeStaged(path);
      continue;
    }
    const auto document = readEntryDocument(path);
    if (!document) continue;
    if (auto entry = decodeEntry(*document)) {
      entries.emplace_back(path, std::move(*entry));
    }
  }
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return a.second.createdAt < b.second.createdAt;
  });
  return entries;
}

}  // namespace kandro::share
