#include "app/media/prep/private_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include "app/platform/owner_only_file.h"

namespace kandro::media {
namespace fs = std::filesystem;

QString privateTempFolder() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (runtime.isEmpty()) return {};
  const QString folder = runtime + QStringLiteral("/kandro");
  const QByteArray native = QFile::encodeName(folder);
  if (!app::ensureOwnerOnlyFolder(folder)) return {};
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0) return {};
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) return {};
  return folder;
}

QString newPrivateTempPath(const QString& extension) {
  const QString folder = privateTempFolder();
  if (folder.isEmpty()) return {};
  QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
  if (!extension.isEmpty()) name += QLatin1Char('.') + extension;
  return folder + QLatin1Char('/') + name;
}

void sweepPrivateTempFolder(std::chrono::seconds age) {
  const QString folder = privateTempFolder();
  if (folder.isEmpty()) return;
  const std::time_t cutoff =
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - age);
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder.toStdString(), ec)) {
    // The entry itself, not what a link in it points at.
    struct stat st {};
    if (::lstat(entry.path().c_str(), &st) != 0 || st.st_mtime >= cutoff) continue;
    std::error_code removeEc;
    fs::remove_all(entry.path(), removeEc);
  }
}

}  // namespace kandro::media
