#include "app/chat/detail/duplicate_names.h"

#include <set>

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "app/chat/activity_log.h"
#include "app/diagnostics/upload_file_name.h"
#include "app/media/prep/private_temp_folder.h"
#include "app/platform/owner_only_file.h"

namespace kandro::chat {
namespace {

QString neutralName(const QString& name) {
  return QString::fromStdString(diagnostics::uploadFileName(name.toStdString()));
}

}  // namespace

QString duplicateCopyName(const QString& name, const QString& suffix) {
  const qsizetype dot = name.lastIndexOf('.');
  if (dot <= 0) return name + "_" + suffix;
  return name.left(dot) + "_" + suffix + name.mid(dot);
}

std::optional<QString> copyDuplicateNamedFile(const QString& source, const QString& name) {
  const QString suffix = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
  const QString folder = media::privateTempFolder();
  bool copied = false;
  QString target;
  if (!folder.isEmpty() && !name.contains('/') && name != "." && name != "..") {
    target = folder + "/" + duplicateCopyName(name, suffix);
    // A leftover under the same name would make the copy fail.
    const bool cleared = !QFileInfo::exists(target) || QFile::remove(target);
    copied = cleared && QFileInfo(source).isFile() && app::copyToOwnerOnlyFile(source, target);
  }
  if (!copied) {
    logActivity("✗ failed to copy duplicate-named file: " + neutralName(name));
    return std::nullopt;
  }
  return target;
}

void sendPickedFiles(const QStringList& paths,
                     const std::function<void(const QString&)>& sendFile) {
  std::set<QString> seen;
  for (const QString& path : paths) {
    const QString name = QFileInfo(path).fileName();
    if (seen.insert(name).second) {
      sendFile(path);
      continue;
    }
    if (const std::optional<QString> copy = copyDuplicateNamedFile(path, name)) {
      sendFile(*copy);
    } else {
      logActivity("✗ could not prepare duplicate-named file for sending: " + neutralName(name));
    }
  }
}

}  // namespace kandro::chat
