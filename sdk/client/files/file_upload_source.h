// The byte stream an upload sends: the file as it is, one zstd stream of it,
// or its sealed stream. Read fills as much of the buffer as the stream has.
//
// Thread safety: one attempt reads one source from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "sdk/client/files/plain_digests.h"

namespace kandro::client {

class UploadSource {
 public:
  virtual ~UploadSource() = default;
  struct Chunk {
    size_t n = 0;      // bytes placed at the front of the buffer
    bool end = false;  // the stream has no more bytes
    Status err;        // a read failure (the n bytes before it are good)
  };
  // Fills `buf` up to its size unless the stream ends or fails first.
  virtual Chunk readFull(std::span<uint8_t> buf) = 0;
  // Once a sealed stream has ended: the SHA-256 (hex) of the plain bytes it
  // sealed, read in the same pass. Empty for other streams, and for a sealed
  // stream that has not ended.
  virtual std::string plainDigest() const { return {}; }
};

// The stream of an open file descriptor (not owned; it must outlive the
// source). "zstd" compresses at the reference encoder's default level;
// `sealKey` non-empty seals the file under it and `fileID`. With `sealsAgain`
// (the digests of the file the key sealed before), a piece of the file that
// differs fails the read with "the file changed while it was sent" before it
// is sealed.
Result<std::unique_ptr<UploadSource>> openUploadSource(int fd, const std::string& method,
                                                       const std::vector<uint8_t>& sealKey,
                                                       int64_t plainSize, const std::string& fileID,
                                                       const PlainDigests* sealsAgain = nullptr);

// Compresses `sample` as one zstd frame at the default level; the length.
Result<size_t> zstdCompressedLength(std::span<const uint8_t> sample);

}  // namespace kandro::client
