#include "app/platform/app_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include <QFile>
#include <QStandardPaths>

#include "app/platform/app_paths.h"
#include "app/platform/owner_only_file.h"

namespace kandro::app {
namespace fs = std::filesystem;
namespace {

// Opens `path` itself (never through a link) when it is a folder.
int openFolder(const fs::path& path, bool followLink) {
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

void tightenFolder(const fs::path& path, bool followLink) {
  const int fd = openFolder(path, followLink);
  if (fd < 0) return;
  (void)makeFolderOwnerOnly(fd);
  ::close(fd);
}

// Walks below `root` without following links; `visit` gets each entry with
// its own status.
template <typename Visit>
void walk(const fs::path& root, Visit visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) == 0) visit(it->path(), info);
  }
}

}  // namespace

std::vector<QString> AppFolders::all() const {
  std::vector<QString> out{data, cache};
  if (!runtime.isEmpty()) out.push_back(runtime);
  return out;
}

AppFolders appFolders() {
  AppFolders folders;
  folders.data = appDataFolder();
  folders.cache =
      QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/kandro";
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!runtime.isEmpty()) folders.runtime = runtime + "/kandro";
  return folders;
}

void keepFolderPrivate(const QString& root) {
  if (root.isEmpty() || !ensureOwnerOnlyFolder(root)) return;
  // The folder itself may be a link the user made (to another disk): that
  // one is followed, nothing below it.
  const fs::path top = QFile::encodeName(root).toStdString();
  tightenFolder(top, true);
  walk(top, [](const fs::path& path, const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
      tightenFolder(path, false);
    } else if (S_ISREG(info.st_mode) && (info.st_mode & 077) != 0) {
      (void)keepToOwner(QFile::decodeName(path.c_str()));
    }
  });
}

void keepAppFoldersPrivate() {
  for (const QString& folder : appFolders().all()) keepFolderPrivate(folder);
}

AppOwnFiles AppOwnFiles::collect() { return collectBelow(appFolders().all()); }

AppOwnFiles AppOwnFiles::collectBelow(const std::vector<QString>& roots) {
  AppOwnFiles own;
  for (const QString& root : roots) {
    if (root.isEmpty()) continue;
    walk(QFile::encodeName(root).toStdString(), [&own](const fs::path&, const struct stat& info) {
      if (S_ISREG(info.st_mode)) own.files_.emplace(info.st_dev, info.st_ino);
    });
  }
  return own;
}

bool AppOwnFiles::contains(dev_t device, ino_t inode) const {
  return files_.count({device, inode}) != 0;
}

}  // namespace kandro::app
