#include "app/state/share_item_staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QUuid>

#include "app/platform/owner_only_file.h"
#include "share-extension/share_outbox.h"
#include "share-extension/share_plain_file.h"

namespace kandro::state {
namespace {

using share::PlainFile;
using share::UniqueFd;

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

bool isOfFamily(const QMimeType& type, QLatin1String prefix) {
  if (type.name().startsWith(prefix)) return true;
  for (const QString& ancestor : type.allAncestors()) {
    if (ancestor.startsWith(prefix)) return true;
  }
  return false;
}

}  // namespace

StagedFile stageSharedFile(const QString& entryFolder, const QString& name,
                           const QString& stagingRoot) {
  if (!share::ShareOutbox::isPlainName(name)) return {{}, QStringLiteral("not a plain file name")};
  const UniqueFd folder = share::openRealFolder(entryFolder);
  if (!folder.valid()) return {{}, errnoText(errno)};
  PlainFile source = share::openPlainFileIn(folder.get(), name, true);
  if (!source.fd.valid()) return {{}, source.error};

  const QString directory =
      stagingRoot + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  if (stagingRoot.isEmpty() || !QDir().mkpath(stagingRoot) || !QDir().mkdir(directory)) {
    return {{}, QStringLiteral("cannot create a folder for it")};
  }
  QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString staged = directory + QLatin1Char('/') + name;
  const QByteArray from = QFile::encodeName(name);
  const QByteArray to = QFile::encodeName(staged);
  if (::renameat2(folder.get(), from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) ==
      0) {
    // The name moved; it must still be the file that was checked.
    struct stat moved {};
    if (::lstat(to.constData(), &moved) == 0 && S_ISREG(moved.st_mode) &&
        moved.st_dev == source.device && moved.st_ino == source.inode) {
      return {staged, {}};
    }
    ::unlink(to.constData());
    return {{}, QStringLiteral("it changed while it was moved")};
  }
  if (errno != EXDEV) return {{}, errnoText(errno)};
  if (QString error = app::copyFdToOwnerOnlyFile(source.fd.get(), staged); !error.isEmpty()) {
    return {{}, error};
  }
  ::unlinkat(folder.get(), from.constData(), 0);
  return {staged, {}};
}

SharedFileKind sharedFileKind(const QString& fileName) {
  static const QMimeDatabase types;
  const QMimeType type = types.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return SharedFileKind::file;
  if (isOfFamily(type, QLatin1String("video/"))) return SharedFileKind::video;
  if (type.inherits(QStringLiteral("image/gif"))) return SharedFileKind::file;
  if (isOfFamily(type, QLatin1String("image/"))) return SharedFileKind::photo;
  return SharedFileKind::file;
}

}  // namespace kandro::state
