#include "app/media/view/file_control.h"

namespace kandro::media {

FileControlChoice fileControl(const FileControlInput& in) {
  if (in.state == QLatin1String("downloading")) return {FileControl::downloadProgress, {}};
  if (in.state == QLatin1String("uploaded")) return {FileControl::uploadProgress, {}};
  if (in.state == QLatin1String("done")) {
    const QString path = !in.localPath.isEmpty() ? in.localPath : in.downloadedPath;
    if (!path.isEmpty()) return {FileControl::open, path};
    return {FileControl::download, {}};
  }
  if (in.state == QLatin1String("idle")) {
    const bool own =
        in.sender == QLatin1String("me") || (!in.selfId.isEmpty() && in.sender == in.selfId);
    if (own && in.hasKeptCopy) return {FileControl::resend, {}};
    if (in.expired) return {FileControl::expiredNote, {}};
  }
  return {FileControl::download, {}};
}

QString fileControlName(FileControl control) {
  switch (control) {
    case FileControl::resend:
      return QStringLiteral("resend");
    case FileControl::expiredNote:
      return QStringLiteral("expiredNote");
    case FileControl::download:
      return QStringLiteral("download");
    case FileControl::downloadProgress:
      return QStringLiteral("downloadProgress");
    case FileControl::uploadProgress:
      return QStringLiteral("uploadProgress");
    case FileControl::open:
      return QStringLiteral("open");
  }
  return QStringLiteral("download");
}

}  // namespace kandro::media
