// Sealed file streams: a file encrypted as a run of independently
// authenticated AES-256-GCM chunks under a 32-byte file key.
//
// The plaintext is cut into 65,536-byte chunks (the last holds the rest; an
// empty file is one empty chunk). Chunk i is sealed with the nonce of four zero
// bytes and i as a 64-bit big-endian number, and with fileAAD(fileID, i is the
// last chunk) as additional data. The sealed stream is the plain concatenation
// of the sealed chunks, S + 16 * N bytes for S plaintext bytes in N chunks, with
// no header or trailer: cutting, extending, reordering or moving a stream to
// another file id makes some chunk fail to authenticate.
//
// The nonce depends only on the chunk index, so a file key must seal one file
// only; in exchange sealing is deterministic and a reader can start anywhere in
// the sealed stream, which lets a transfer resume.
//
// Neither direction holds more than two chunks, whatever the file size.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/aead.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/file_io.h"

namespace kandro::e2ee {

inline constexpr size_t kFileChunkSize = 65536;
inline constexpr size_t kSealedFileChunkSize = kFileChunkSize + AEAD::kTagSize;

// A source that ends before the size it was sealed under. The stream read so
// far lacks its final chunk and would never open, so the sealer reports this
// instead of passing the early end on as the end of the sealed stream.
KANDRO_SENTINEL inline const Error ErrFileShort =
    errors::sentinel("e2ee: the file is shorter than its size");

// Number of chunks of a plaintext of `size` bytes (1 for an empty file).
int64_t fileChunkCount(int64_t size);
// Length of the sealed stream of a plaintext of `size` bytes: size + 16 * N.
int64_t sealedFileSize(int64_t size);

// The additional data of a chunk: the file-stream label, the file id as a
// field, then 1 for the final chunk or 0. "e2ee: field too long" for a file id
// over 65,535 bytes.
Result<std::vector<uint8_t>> fileAAD(std::string_view fileID, bool final);

// The reader SealFile returns: hands out the sealed stream from its start
// offset, one chunk at a time. Single-use; one thread at a time. The source
// must outlive it.
class FileSealer final : public Reader {
 public:
  // Hands out at most the rest of one sealed chunk per call; at the end of the
  // stream returns 0 with ErrEndOfInput. A failed read changes nothing, so a
  // further read tries the same chunk again. A `p` with room for the whole
  // next chunk gets it sealed in place there, without a copy.
  ReadResult Read(std::span<uint8_t> p) override;

 private:
  friend Result<FileSealer> SealFile(ReaderAt& src, int64_t size, std::span<const uint8_t> key,
                                     std::string_view fileID, int64_t offset);
  FileSealer(ReaderAt& src, int64_t size, std::span<const uint8_t> key, std::string_view fileID,
             int64_t next, size_t skip);
  // The sealed length of chunk `next_`.
  size_t nextSealedLength() const;
  // Reads, checks and seals chunk `next_` into `out`, which holds exactly its
  // sealed length. On failure `out` is wiped and next_ is unchanged.
  Status sealChunk(std::span<uint8_t> out);
  // Reads, checks and seals chunk `next_` into out_.
  Status sealNext();

  ReaderAt* src_;
  int64_t size_;
  int64_t chunks_;
  SecretBytes key_;
  GcmContext gcm_;  // one context for the stream, keyed at its first chunk
  std::string fileID_;
  // The additional data of a chunk that is not the last and of the last one,
  // made at the first chunk.
  std::vector<uint8_t> aads_[2];
  int64_t next_;
  std::vector<uint8_t> out_;  // the current sealed chunk; capacity of one sealed chunk
  size_t outPos_ = 0;         // bytes of out_ already handed out
  size_t skip_;
};

// A reader of the sealed stream of `size` bytes of `src`, starting at `offset`
// of the sealed stream (0 for all of it). Nothing is read before the first
// Read. "e2ee: malformed data" for a key that is not 32 bytes, a negative size,
// or an offset outside 0..sealedFileSize(size).
Result<FileSealer> SealFile(ReaderAt& src, int64_t size, std::span<const uint8_t> key,
                            std::string_view fileID, int64_t offset);

// Reads the sealed stream from `src` and writes the plaintext to `dst`, chunk
// by chunk as each authenticates. Success means the whole stream up to its
// final chunk authenticated. On failure `dst` may hold the chunks before the
// failing one: the caller must discard everything written. "e2ee: the file does
// not open" for an empty source or a chunk that does not authenticate; errors
// of `src` and `dst` are returned as they are.
Status OpenFile(Writer& dst, Reader& src, std::span<const uint8_t> key, std::string_view fileID);

}  // namespace kandro::e2ee
