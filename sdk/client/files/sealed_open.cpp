#include "sdk/client/files/sealed_open.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/file_io.h"
#include "pkg/e2ee/file_stream.h"
#include "sdk/client/files/file_names.h"

namespace kandro::client {

namespace {

// The sealed stream, read from its start.
class FdReader final : public e2ee::Reader {
 public:
  explicit FdReader(int fd) : fd_(fd) {}
  e2ee::ReadResult Read(std::span<uint8_t> p) override {
    for (;;) {
      ssize_t n = ::read(fd_, p.data(), p.size());
      if (n > 0) return {static_cast<size_t>(n), okStatus()};
      if (n == 0) return {0, e2ee::ErrEndOfInput};
      if (errno != EINTR) return {0, sysError(errno)};
    }
  }

 private:
  int fd_;
};

class FileWriter final : public e2ee::Writer {
 public:
  explicit FileWriter(LocalFile& f) : f_(f) {}
  Status Write(std::span<const uint8_t> p) override { return f_.append(p); }

 private:
  LocalFile& f_;
};

}  // namespace

std::string sealedFileName(std::string_view name) { return safeLocalName(baseName(name)); }

Result<OpenedFile> openSealedDownload(const std::string& sealedPath, const std::string& fileID,
                                      std::span<const uint8_t> key, std::string_view name) {
  LocalFile sealed(::open(sealedPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!sealed.isOpen()) return sysError(errno);
  auto placed = createUniqueFile(dirName(sealedPath), sealedFileName(name));
  if (!placed.ok()) return placed.error();
  FdReader in(sealed.fd());
  FileWriter out(placed->file);
  Status st = e2ee::OpenFile(out, in, key, fileID);
  (void)sealed.close();
  Status closed = placed->file.close();
  if (st.ok()) st = closed;
  if (!st.ok()) {
    (void)::unlink(placed->path.c_str());
    if (errors::is(st, e2ee::ErrFileDoesNotOpen)) (void)::unlink(sealedPath.c_str());
    return st;
  }
  (void)::unlink(sealedPath.c_str());
  struct stat info {};
  if (::stat(placed->path.c_str(), &info) != 0) return sysError(errno);
  return OpenedFile{placed->path, static_cast<int64_t>(info.st_size)};
}

}  // namespace kandro::client
