// The byte-stream interfaces that sealed file streams read and write, and
// in-memory implementations of them.
//
// Reader is sequential: Read fills a prefix of p and returns how many bytes it
// wrote; it may return bytes together with an error, and reports the end of
// the input as ErrEndOfInput with a count of 0 (or with the last bytes).
// ReaderAt reads by position: fewer than p.size() bytes always come with an
// error; a full read at the end of the input may or may not report
// ErrEndOfInput. Writer::Write writes all of p or returns an error.
//
// Thread safety: the interfaces promise nothing; each implementation says.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "internal/errors/error.h"

namespace kandro::e2ee {

// The end-of-input condition of Reader and ReaderAt. Not a failure: callers
// compare it with errors::is.
KANDRO_SENTINEL inline const Error ErrEndOfInput = errors::sentinel("end of input");

struct ReadResult {
  size_t n = 0;
  Status err;
};

class Reader {
 public:
  virtual ~Reader() = default;
  virtual ReadResult Read(std::span<uint8_t> p) = 0;
  // For sources that hold their bytes in memory, which stays valid as long
  // as the source: the next up to `n` bytes as they are, consumed as by a
  // read, without a copy; fewer than `n` only at the end of the input (none
  // there). Other sources return nothing and are read with Read.
  virtual std::optional<std::span<const uint8_t>> View(size_t /*n*/) { return std::nullopt; }
};

class ReaderAt {
 public:
  virtual ~ReaderAt() = default;
  virtual ReadResult ReadAt(std::span<uint8_t> p, int64_t offset) = 0;
  // For sources that hold their bytes in memory, which stays valid as long
  // as the source: the `n` bytes at `offset` as they are, without a copy.
  // Nothing when they are not all there, or the source reads otherwise:
  // ReadAt then gives the bytes or the error.
  virtual std::optional<std::span<const uint8_t>> ViewAt(int64_t /*offset*/, size_t /*n*/) {
    return std::nullopt;
  }
};

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status Write(std::span<const uint8_t> p) = 0;
};

// A ReaderAt over bytes the caller keeps alive. Stateless: shared instances
// may be read from several threads at once.
class SpanReaderAt final : public ReaderAt {
 public:
  explicit SpanReaderAt(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ReadResult ReadAt(std::span<uint8_t> p, int64_t offset) override;
  std::optional<std::span<const uint8_t>> ViewAt(int64_t offset, size_t n) override;

 private:
  std::span<const uint8_t> bytes_;
};

// A Reader over bytes the caller keeps alive. One thread at a time.
class SpanReader final : public Reader {
 public:
  explicit SpanReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ReadResult Read(std::span<uint8_t> p) override;
  std::optional<std::span<const uint8_t>> View(size_t n) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

// A Writer that appends to a vector it owns. One thread at a time.
class VectorWriter final : public Writer {
 public:
  Status Write(std::span<const uint8_t> p) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads `r` to its end into a vector; the first error other than the end of
// input is returned.
Status readAll(Reader& r, std::vector<uint8_t>& out);

}  // namespace kandro::e2ee
