#include "app/client/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <QFileInfo>

namespace kandro::app {
namespace {

bool writeAll(int fd, const QByteArray& bytes) {
  const char* p = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

}  // namespace

bool ensureOwnerOnlyFolder(const QString& folder) {
  if (QFileInfo(folder).isDir()) {
    return true;
  }
  const QString parent = QFileInfo(folder).path();
  if (parent != folder && !ensureOwnerOnlyFolder(parent)) {
    return false;
  }
  const QByteArray native = QFile::encodeName(folder);
  return ::mkdir(native.constData(), 0700) == 0 || errno == EEXIST;
}

bool writeOwnerOnlyFileAtomically(const QString& path, const QByteArray& bytes) {
  const QString folder = QFileInfo(path).path();
  if (!ensureOwnerOnlyFolder(folder)) {
    return false;
  }
  const QByteArray tmp = QFile::encodeName(path + ".tmp");
  const QByteArray target = QFile::encodeName(path);
  ::unlink(tmp.constData());
  int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    return false;
  }
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(tmp.constData(), target.constData()) != 0) {
    ::unlink(tmp.constData());
    return false;
  }
  // Make the rename itself durable.
  int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace kandro::app
