#include "pkg/e2ee/file_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/labels.h"

namespace kandro::e2ee {

namespace {

using Nonce = std::array<uint8_t, AEAD::kNonceSize>;

Nonce chunkNonce(int64_t index) {
  Nonce nonce{};
  const auto i = static_cast<uint64_t>(index);
  for (int b = 0; b < 8; ++b) nonce[4 + b] = static_cast<uint8_t>(i >> (56 - 8 * b));
  return nonce;
}

// Fills `buf` from `src` until it is full or the source ends. Returns the
// count; the end of input is not an error here.
Result<size_t> fill(Reader& src, std::span<uint8_t> buf) {
  size_t have = 0;
  while (have < buf.size()) {
    ReadResult got = src.Read(buf.subspan(have));
    have += std::min(got.n, buf.size() - have);
    if (errors::is(got.err, ErrEndOfInput)) break;
    if (!got.err.ok()) return got.err;
  }
  return have;
}

}  // namespace

int64_t fileChunkCount(int64_t size) {
  if (size <= 0) return 1;
  return (size - 1) / static_cast<int64_t>(kFileChunkSize) + 1;
}

int64_t sealedFileSize(int64_t size) {
  return size + static_cast<int64_t>(AEAD::kTagSize) * fileChunkCount(size);
}

Result<std::vector<uint8_t>> fileAAD(std::string_view fileID, bool final) {
  return fieldWriter(labels::kFileStream).field(fileID).flag(final).finish();
}

fileSealer::fileSealer(ReaderAt& src, int64_t size, AEAD aead, std::string_view fileID,
                       int64_t next, size_t skip)
    : src_(&src),
      size_(size),
      chunks_(fileChunkCount(size)),
      aead_(std::move(aead)),
      fileID_(fileID),
      next_(next),
      skip_(skip) {}

Result<fileSealer> SealFile(ReaderAt& src, int64_t size, std::span<const uint8_t> key,
                            std::string_view fileID, int64_t offset) {
  auto aead = newAEAD(key);
  if (!aead.ok()) return aead.error();
  // Sizes near the top of int64 would overflow the sealed size.
  if (size < 0 || size > INT64_MAX / 2) return ErrMalformed;
  if (offset < 0 || offset > sealedFileSize(size)) return ErrMalformed;
  constexpr auto kSealed = static_cast<int64_t>(kSealedFileChunkSize);
  return fileSealer(src, size, std::move(aead).value(), fileID, offset / kSealed,
                    static_cast<size_t>(offset % kSealed));
}

Status fileSealer::sealNext() {
  const int64_t offset = next_ * static_cast<int64_t>(kFileChunkSize);
  const auto length =
      static_cast<size_t>(std::min<int64_t>(size_ - offset, static_cast<int64_t>(kFileChunkSize)));
  // One buffer for the life of the reader: the plaintext is read into it and
  // sealed in place, the tag fitting in the reserved room.
  out_.reserve(kSealedFileChunkSize);
  out_.resize(length);
  outPos_ = 0;
  ReadResult got = src_->ReadAt(out_, offset);
  // A full read may come with the end of input; a short one always comes with
  // an error, and a short read without one breaks the contract: both mean the
  // source holds less than the size it was sealed under.
  if (got.n < length) {
    out_.clear();
    if (!got.err.ok() && !errors::is(got.err, ErrEndOfInput)) return got.err;
    return ErrFileShort;
  }
  if (!got.err.ok() && !errors::is(got.err, ErrEndOfInput)) {
    out_.clear();
    return got.err;
  }
  const bool final = next_ == chunks_ - 1;
  if (final) {
    // The declared size must be the whole file: a byte past it means the file
    // grew (or the size was wrong) and the receiver would get a cut file.
    uint8_t probe[1];
    ReadResult extra = src_->ReadAt(probe, size_);
    if (extra.n > 0) {
      out_.clear();
      return ErrFileTooLong;
    }
    if (!extra.err.ok() && !errors::is(extra.err, ErrEndOfInput)) {
      out_.clear();
      return extra.err;
    }
  }
  auto aad = fileAAD(fileID_, final);
  if (!aad.ok()) {
    out_.clear();
    return aad.error();
  }
  const Nonce nonce = chunkNonce(next_);
  if (Status st = aead_.sealInPlace(nonce, out_, *aad); !st.ok()) {
    out_.clear();
    return st;
  }
  ++next_;
  if (skip_ > 0) {
    outPos_ = std::min(skip_, out_.size());
    skip_ = 0;
  }
  return okStatus();
}

ReadResult fileSealer::Read(std::span<uint8_t> p) {
  if (p.empty()) return {};
  for (;;) {
    if (outPos_ < out_.size()) {
      const size_t n = std::min(p.size(), out_.size() - outPos_);
      std::memcpy(p.data(), out_.data() + outPos_, n);
      outPos_ += n;
      return {n, okStatus()};
    }
    if (next_ >= chunks_) return {0, ErrEndOfInput};
    if (Status st = sealNext(); !st.ok()) return {0, st};
  }
}

Status OpenFile(Writer& dst, Reader& src, std::span<const uint8_t> key, std::string_view fileID) {
  auto aead = newAEAD(key);
  if (!aead.ok()) return aead.error();
  // Two buffers allocated once: the current chunk, opened in place, and the
  // read-ahead that tells whether the current chunk is the final one. Both are
  // wiped when they go, as they held plaintext.
  SecretBytes bufs[2] = {SecretBytes(kSealedFileChunkSize), SecretBytes(kSealedFileChunkSize)};
  auto first = fill(src, bufs[0].span());
  if (!first.ok()) return first.error();
  if (*first == 0) return ErrFileDoesNotOpen;
  size_t curLen = *first;
  int cur = 0;
  for (int64_t i = 0;; ++i) {
    auto ahead = fill(src, bufs[1 - cur].span());
    if (!ahead.ok()) return ahead.error();
    const bool final = *ahead == 0;
    auto aad = fileAAD(fileID, final);
    if (!aad.ok()) return aad.error();
    const Nonce nonce = chunkNonce(i);
    auto opened = aead->openInPlace(nonce, bufs[cur].span().first(curLen), *aad);
    if (!opened.ok()) {
      return errors::is(opened.error(), ErrCannotDecrypt) ? ErrFileDoesNotOpen : opened.error();
    }
    if (Status st = dst.Write(bufs[cur].span().first(*opened)); !st.ok()) return st;
    if (final) return okStatus();
    cur = 1 - cur;
    curLen = *ahead;
  }
}

}  // namespace kandro::e2ee
