#include "share-extension/share_plain_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <QFile>

namespace kandro::share {

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd openRealFolder(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  return UniqueFd(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

PlainFile openPlainFileIn(int folderFd, const QString& name, bool singleName) {
  PlainFile file;
  const QByteArray native = QFile::encodeName(name);
  // Non-blocking: opening a named pipe for reading would otherwise wait for
  // a writer that never comes.
  UniqueFd fd(
      ::openat(folderFd, native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    file.error = errno == ELOOP ? QStringLiteral("it is a symbolic link")
                                : QString::fromLocal8Bit(std::strerror(errno));
    return file;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    file.error = QString::fromLocal8Bit(std::strerror(errno));
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    file.error = QStringLiteral("it is not a regular file");
    return file;
  }
  if (singleName && info.st_nlink != 1) {
    file.error = QStringLiteral("it is linked from elsewhere");
    file.linkedElsewhere = true;
    return file;
  }
  file.fd = std::move(fd);
  file.device = info.st_dev;
  file.inode = info.st_ino;
  return file;
}

}  // namespace kandro::share
