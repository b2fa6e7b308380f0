#include "app/media/files/preview_kind.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>

namespace kandro::media {
namespace {

// Types the desktop would run rather than show. Scripts of every language
// are kinds of "application/x-executable" in the shared MIME database.
constexpr const char* kRunnable[] = {
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-pie-executable",
    "application/x-shellscript",
    "application/x-desktop",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-java-archive",
    "application/x-java-jnlp-file",
    "application/x-ms-shortcut",
    "application/x-appimage",
    "application/vnd.flatpak.ref",
    "application/x-flatpak-ref",
    "application/x-deb",
    "application/x-rpm",
    "text/x-python",
    "text/x-python3",
    "text/x-perl",
    "application/x-perl",
    "application/x-ruby",
    "application/javascript",
};

bool isRunnable(const QMimeType& type) {
  for (const char* name : kRunnable)
    if (type.inherits(QString::fromLatin1(name))) return true;
  return false;
}

}  // namespace

bool mayOpenExternally(const QString& path) {
  const QMimeDatabase db;
  const QMimeType byContents = db.mimeTypeForFile(path, QMimeDatabase::MatchContent);
  const QMimeType byName = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  return QFileInfo(path).isFile() && !isRunnable(byContents) && !isRunnable(byName);
}

PreviewKind previewKindOf(const QString& path) {
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
  if (type.name().startsWith("video/") || type.allAncestors().filter("video/").size() > 0)
    return PreviewKind::video;
  if (type.name().startsWith("image/")) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (reader.canRead())
      return reader.supportsAnimation() && reader.imageCount() > 1 ? PreviewKind::animation
                                                                   : PreviewKind::picture;
  }
  if (type.inherits(QStringLiteral("text/plain"))) return PreviewKind::text;
  return mayOpenExternally(path) ? PreviewKind::external : PreviewKind::described;
}

}  // namespace kandro::media
