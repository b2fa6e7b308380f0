#include "app/media/prep/draft_files.h"

#include <algorithm>
#include <cstdio>

#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include "app/media/prep/file_drop_paste.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::media {

std::vector<PostDraftFile> draftFiles(const QStringList& paths, int limit) {
  std::vector<PostDraftFile> files;
  const qsizetype count = std::min<qsizetype>(std::max(0, limit), paths.size());
  for (qsizetype i = 0; i < count; ++i) {
    const std::optional<QString> copy = copyToTemporaryFile(paths[i]);
    if (!copy) continue;
    PostDraftFile file;
    file.id = QUuid::createUuid();
    file.url = *copy;
    file.isVideo = fileClassOf(paths[i]) == FileClass::movie;
    files.push_back(std::move(file));
  }
  return files;
}

std::optional<QString> saveTempFile(const QByteArray& data, const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
  QString extension = QFileInfo(name).suffix();
  if (!plain.match(extension).hasMatch()) extension.clear();
  const QString path = newPrivateTempPath(extension);
  QString error = QStringLiteral("the temporary folder is not usable");
  if (!path.isEmpty()) {
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
      return path;
    error = file.errorString();
  }
  std::printf("Failed to save temp file: %s\n", error.toLocal8Bit().constData());
  std::fflush(stdout);
  return std::nullopt;
}

}  // namespace kandro::media
