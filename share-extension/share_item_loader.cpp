#include "share-extension/share_item_loader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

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

std::optional<ShareOutbox::Item> ShareItemLoader::load(const QString& argument,
                                                       const QString& directory) {
  const QUrl url(argument, QUrl::StrictMode);
  QString path = argument;
  // A scheme of two letters or more: a URL ("C:" style names do not occur here).
  if (url.isValid() && url.scheme().size() > 1) {
    if (!url.isLocalFile()) {
      return ShareOutbox::Item{ShareOutbox::Item::Kind::text, std::nullopt, argument};
    }
    path = url.toLocalFile();
  }
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  const QString name = uniqueName(info.fileName(), directory);
  if (!QFile::copy(info.absoluteFilePath(), QDir(directory).filePath(name))) return std::nullopt;
  return ShareOutbox::Item{ShareOutbox::Item::Kind::file, name, std::nullopt};
}

}  // namespace kandro::share
