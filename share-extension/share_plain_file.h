// Opening what an outbox entry names without trusting it: the outbox folder
// is writable by every process of the user, so an entry may hold symbolic
// links, hard links to files elsewhere, pipes or devices where files belong.
// These open a folder or a file only as what it claims to be, never through
// a link and never blocking on a special file.
//
// Thread safety: free functions over the file system; a `UniqueFd` belongs
// to one thread at a time.
#pragma once

#include <sys/types.h>

#include <utility>

#include <QString>

namespace kandro::share {

// An owned file descriptor, closed when it goes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  bool valid() const { return fd_ >= 0; }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The folder at `path` itself, opened read-only; invalid (errno set) when it
// is missing, a symbolic link or not a folder.
UniqueFd openRealFolder(const QString& path);

// One file opened for reading inside an open folder.
struct PlainFile {
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  // Why the file was refused; empty when `fd` is open.
  QString error;
  // Refused because the file has another name elsewhere (a hard link): what
  // it is may be any file of the user's, the app's own included.
  bool linkedElsewhere = false;
};

// Opens `name` (a plain name) inside `folderFd`: it must be a regular file,
// not a symbolic link, and with `singleName` also have no other hard link,
// so that it lives in that folder alone.
PlainFile openPlainFileIn(int folderFd, const QString& name, bool singleName);

}  // namespace kandro::share
