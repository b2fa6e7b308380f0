#include "app/platform/owner_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <QFile>
#include <QFileInfo>

namespace kandro::app {
namespace {

bool writeAll(int fd, const char* p, size_t left) {
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

QString errnoText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

// The kernel's form of a default access list with the three base entries
// only: the owner may do everything, the group and others nothing. New
// entries of the folder then take no more than that from the mode they are
// made with, and the umask is not applied.
std::array<uint8_t, 28> ownerOnlyDefaultAcl() {
  constexpr uint32_t kVersion = 2;
  constexpr uint16_t kUserObj = 0x01, kGroupObj = 0x04, kOther = 0x20;
  constexpr uint32_t kUndefinedId = 0xFFFFFFFFu;
  std::array<uint8_t, 28> out{};
  size_t at = 0;
  const auto put16 = [&](uint16_t v) {
    out[at++] = uint8_t(v & 0xFF);
    out[at++] = uint8_t(v >> 8);
  };
  const auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at++] = uint8_t(v >> (8 * i));
  };
  put32(kVersion);
  for (const auto& [tag, perm] :
       {std::pair{kUserObj, uint16_t(7)}, std::pair{kGroupObj, uint16_t(0)},
        std::pair{kOther, uint16_t(0)}}) {
    put16(tag);
    put16(perm);
    put32(kUndefinedId);
  }
  return out;
}

}  // namespace

bool makeFolderOwnerOnly(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  if ((info.st_mode & 077) != 0 && ::fchmod(fd, info.st_mode & 0700) != 0) return false;
  static const std::array<uint8_t, 28> acl = ownerOnlyDefaultAcl();
  // A file system without access lists refuses this; the mode above still
  // keeps everyone else out of the folder.
  (void)::fsetxattr(fd, "system.posix_acl_default", acl.data(), acl.size(), 0);
  return true;
}

namespace {

// Makes `folder` and its missing parents with mode 0700; true when it exists
// afterwards, and in `made` whether this call made `folder` itself.
bool makeFolders(const QString& folder, bool* made) {
  if (QFileInfo(folder).isDir()) return true;
  const QString parent = QFileInfo(folder).path();
  bool ignored = false;
  if (parent != folder && !makeFolders(parent, &ignored)) return false;
  if (::mkdir(QFile::encodeName(folder).constData(), 0700) == 0) {
    *made = true;
    return true;
  }
  return errno == EEXIST && QFileInfo(folder).isDir();
}

}  // namespace

bool ensureOwnerOnlyFolder(const QString& folder) {
  bool made = false;
  if (!makeFolders(folder, &made)) return false;
  if (!made) return true;
  // The access list goes on the folder asked for only: a missing parent may
  // be one of the user's own (a data folder other programs share).
  const int fd = ::open(QFile::encodeName(folder).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool owned = makeFolderOwnerOnly(fd);
  ::close(fd);
  return owned;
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
  const bool written = writeAll(fd, bytes.constData(), size_t(bytes.size())) && ::fsync(fd) == 0;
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

namespace {

QString copyFdToNewFile(int fromFd, const QString& to, mode_t mode) {
  const QByteArray native = QFile::encodeName(to);
  const int out =
      ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (out < 0) return errnoText(errno);
  std::vector<char> buffer(1 << 20);
  QString error;
  for (;;) {
    const ssize_t n = ::read(fromFd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errnoText(errno);
      break;
    }
    if (n == 0) break;
    if (!writeAll(out, buffer.data(), size_t(n))) {
      error = errnoText(errno);
      break;
    }
  }
  if (::close(out) != 0 && error.isEmpty()) error = errnoText(errno);
  if (!error.isEmpty()) ::unlink(native.constData());
  return error;
}

bool copyToNewFile(const QString& from, const QString& to, mode_t mode) {
  const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  const bool copied =
      ::fstat(in, &info) == 0 && S_ISREG(info.st_mode) && copyFdToNewFile(in, to, mode).isEmpty();
  ::close(in);
  return copied;
}

}  // namespace

QString copyFdToOwnerOnlyFile(int fromFd, const QString& to) {
  return copyFdToNewFile(fromFd, to, 0600);
}

bool copyToOwnerOnlyFile(const QString& from, const QString& to) {
  return copyToNewFile(from, to, 0600);
}

bool copyToNewUserFile(const QString& from, const QString& to) {
  return copyToNewFile(from, to, 0666);
}

bool keepToOwner(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  const bool kept = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                    ((info.st_mode & 077) == 0 || ::fchmod(fd, info.st_mode & 0700) == 0);
  ::close(fd);
  return kept;
}

}  // namespace kandro::app
