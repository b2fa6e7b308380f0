#include "sdk/client/files/plain_digests.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "internal/digest/sha256.h"
#include "pkg/e2ee/file_stream.h"

namespace kandro::client {

Result<PlainDigests> plainDigests(const std::string& path) {
  auto failed = [] {
    return errors::wrap(errors::make(std::generic_category().message(errno)),
                        "failed to read file");
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed();
  PlainDigests out;
  digest::Sha256Hasher whole;
  std::vector<uint8_t> piece(e2ee::kFileChunkSize);
  for (bool ended = false; !ended;) {
    size_t n = 0;
    while (n < piece.size()) {
      const ssize_t r = ::read(fd, piece.data() + n, piece.size() - n);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        Error e = failed();
        ::close(fd);
        return e;
      }
      if (r == 0) {
        ended = true;
        break;
      }
      n += static_cast<size_t>(r);
    }
    if (n == 0) break;
    const std::span<const uint8_t> bytes(piece.data(), n);
    whole.update(bytes);
    out.pieces.push_back(digest::sha256Hex(bytes));
    out.size += static_cast<int64_t>(n);
  }
  ::close(fd);
  out.whole = whole.hexDigest();
  return out;
}

}  // namespace kandro::client
