#include "share-extension/share_item_loader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "app/platform/owner_only_file.h"
#include "internal/text/shown_file_name.h"
#include "share-extension/share_plain_file.h"

namespace kandro::share {

QString ShareItemLoader::uniqueName(const QString& wanted, const QString& directory) {
  const QDir dir(directory);
  if (!QFileInfo::exists(dir.filePath(wanted))) return wanted;
  const int dot = wanted.lastIndexOf(QLatin1Char('.'));
  const bool hasExtension = dot > 0;
  const QString base = hasExtension ? wanted.left(dot) : wanted;
  const QString extension = hasExtension ? wanted.mid(dot) : QString();
  for (int n = 2;; ++n) {
    const QString candidate = base + QLatin1Char(' ') + QString::number(n) + extension;
    if (!QFileInfo::exists(dir.filePath(candidate))) return candidate;
  }
}

ShareItemLoader::Loaded ShareItemLoader::load(const QString& argument, const QString& directory,
                                              const app::AppOwnFiles& own) {
  const QUrl url(argument, QUrl::StrictMode);
  QString path = argument;
  // A scheme of two letters or more: a URL ("C:" style names do not occur here).
  if (url.isValid() && url.scheme().size() > 1) {
    if (!url.isLocalFile()) {
      return {ShareOutbox::Item{ShareOutbox::Item::Kind::text, std::nullopt, argument}, {}};
    }
    path = url.toLocalFile();
  }
  const QFileInfo info(path);
  // What the name leads to, links followed; never waiting on a named pipe.
  const UniqueFd file(::open(QFile::encodeName(info.absoluteFilePath()).constData(),
                             O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat opened {};
  if (!file.valid() || ::fstat(file.get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return {};
  if (own.contains(opened.st_dev, opened.st_ino)) {
    const QString shown =
        QString::fromStdString(text::shownFileName(info.fileName().toStdString()));
    return {std::nullopt, QStringLiteral("%1 is one of Kandro's own files").arg(shown)};
  }
  const QString name = uniqueName(info.fileName(), directory);
  if (!app::copyFdToOwnerOnlyFile(file.get(), QDir(directory).filePath(name)).isEmpty()) return {};
  return {ShareOutbox::Item{ShareOutbox::Item::Kind::file, name, std::nullopt}, {}};
}

}  // namespace kandro::share
