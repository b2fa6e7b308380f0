#include "app/media/view/viewed_file_actions.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>

#include "app/media/files/file_copies.h"
#include "app/media/prep/image_helpers.h"

namespace kandro::media {
namespace {

bool sameFile(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

}  // namespace

bool opensInDefaultApp(const QString& path) {
  if (!QFileInfo(path).isFile()) return false;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  // By the bytes alone: a lookup by file shows the name's type when the
  // content matches nothing.
  const QString type = QMimeDatabase().mimeTypeForData(&file).name();
  return type.startsWith(QLatin1String("image/")) || type.startsWith(QLatin1String("video/"));
}

SaveResult saveViewedFile(const QString& source, const QString& destination,
                          const std::optional<QImage>& turned) {
  if (sameFile(source, destination)) return SaveResult::sameFile;
  if (!turned) return copyFileOver(source, destination) ? SaveResult::saved : SaveResult::failed;
  const auto jpeg = jpegData(*turned, 0.92);
  if (!jpeg) return SaveResult::failed;
  QSaveFile out(destination);
  if (!out.open(QIODevice::WriteOnly) || out.write(*jpeg) != jpeg->size()) {
    out.cancelWriting();
    return SaveResult::failed;
  }
  return out.commit() ? SaveResult::saved : SaveResult::failed;
}

}  // namespace kandro::media
