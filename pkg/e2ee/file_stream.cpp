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
  return FieldWriter(labels::kFileStream).field(fileID).flag(final).finish();
}

FileSealer::FileSealer(ReaderAt& src, int64_t size, std::span<const uint8_t> key,
                       std::string_view fileID, int64_t next, size_t skip)
    : src_(&src),
      size_(size),
      chunks_(fileChunkCount(size)),
      key_(key),
      fileID_(fileID),
      next_(next),
      skip_(skip) {}

Result<FileSealer> SealFile(ReaderAt& src, int64_t size, std::span<const uint8_t> key,
                            std::string_view fileID, int64_t offset) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  // Sizes near the top of int64 would overflow the sealed size.
  if (size < 0 || size > INT64_MAX / 2) return ErrMalformed;
  if (offset < 0 || offset > sealedFileSize(size)) return ErrMalformed;
  constexpr auto kSealed = static_cast<int64_t>(kSealedFileChunkSize);
  return FileSealer(src, size, key, fileID, offset / kSealed,
                    static_cast<size_t>(offset % kSealed));
}

size_t FileSealer::nextSealedLength() const {
  const int64_t offset = next_ * static_cast<int64_t>(kFileChunkSize);
  return static_cast<size_t>(
             std::min<int64_t>(size_ - offset, static_cast<int64_t>(kFileChunkSize))) +
         AEAD::kTagSize;
}

Status FileSealer::sealChunk(std::span<uint8_t> out) {
  const int64_t offset = next_ * static_cast<int64_t>(kFileChunkSize);
  const size_t length = out.size() - AEAD::kTagSize;
  auto fail = [&](Status st) {
    wipe(out);
    return st;
  };
  // A source in memory is sealed from where it lies. Any other is read into
  // the front of `out` and sealed in place, the tag filling the room behind
  // it.
  std::span<const uint8_t> plain;
  if (auto view = src_->ViewAt(offset, length)) {
    plain = *view;
  } else {
    ReadResult got = src_->ReadAt(out.first(length), offset);
    // A full read may come with the end of input; a short one always comes
    // with an error, and a short read without one breaks the contract: both
    // mean the source holds less than the size it was sealed under.
    if (got.n < length) {
      if (!got.err.ok() && !errors::is(got.err, ErrEndOfInput)) return fail(got.err);
      return fail(ErrFileShort);
    }
    if (!got.err.ok() && !errors::is(got.err, ErrEndOfInput)) return fail(got.err);
    plain = out.first(length);
  }
  const bool final = next_ == chunks_ - 1;
  if (final) {
    // The declared size must be the whole file: a byte past it means the file
    // grew (or the size was wrong) and the receiver would get a cut file.
    uint8_t probe[1];
    ReadResult extra = src_->ReadAt(probe, size_);
    if (extra.n > 0) return fail(ErrFileTooLong);
    if (!extra.err.ok() && !errors::is(extra.err, ErrEndOfInput)) return fail(extra.err);
  }
  if (aads_[0].empty()) {
    auto middle = fileAAD(fileID_, false);
    if (!middle.ok()) return fail(middle.error());
    auto last = fileAAD(fileID_, true);
    if (!last.ok()) return fail(last.error());
    aads_[0] = std::move(middle).value();
    aads_[1] = std::move(last).value();
  }
  if (!gcm_.keyed()) {
    if (Status st = gcm_.setKey(key_.span()); !st.ok()) return fail(st);
  }
  const Nonce nonce = chunkNonce(next_);
  if (Status st = gcm_.seal(nonce, plain, out, aads_[final ? 1 : 0]); !st.ok()) return fail(st);
  return okStatus();
}

Status FileSealer::sealNext() {
  // One buffer for the life of the reader.
  out_.reserve(kSealedFileChunkSize);
  out_.resize(nextSealedLength());
  outPos_ = 0;
  if (Status st = sealChunk(out_); !st.ok()) {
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

ReadResult FileSealer::Read(std::span<uint8_t> p) {
  if (p.empty()) return {};
  for (;;) {
    if (outPos_ < out_.size()) {
      const size_t n = std::min(p.size(), out_.size() - outPos_);
      std::memcpy(p.data(), out_.data() + outPos_, n);
      outPos_ += n;
      return {n, okStatus()};
    }
    if (next_ >= chunks_) return {0, ErrEndOfInput};
    if (skip_ == 0 && p.size() >= nextSealedLength()) {
      const size_t n = nextSealedLength();
      if (Status st = sealChunk(p.first(n)); !st.ok()) return {0, st};
      ++next_;
      return {n, okStatus()};
    }
    if (Status st = sealNext(); !st.ok()) return {0, st};
  }
}

Status OpenFile(Writer& dst, Reader& src, std::span<const uint8_t> key, std::string_view fileID) {
  if (key.size() != AEAD::kKeySize) return ErrMalformed;
  GcmContext gcm;
  if (Status st = gcm.setKey(key); !st.ok()) return st;
  std::vector<uint8_t> aads[2];
  // Two buffers allocated once: the current chunk, opened in place, and the
  // read-ahead that tells whether the current chunk is the final one. Both are
  // wiped when they go, as they held plaintext. A source in memory is viewed
  // where it lies instead and opened from there into the current buffer.
  SecretBytes bufs[2] = {SecretBytes(kSealedFileChunkSize), SecretBytes(kSealedFileChunkSize)};
  auto nextChunk = [&](int slot) -> Result<std::span<const uint8_t>> {
    if (auto view = src.View(kSealedFileChunkSize)) return *view;
    auto got = fill(src, bufs[slot].span());
    if (!got.ok()) return got.error();
    return std::span<const uint8_t>(bufs[slot].span().first(*got));
  };
  auto first = nextChunk(0);
  if (!first.ok()) return first.error();
  if (first->empty()) return ErrFileDoesNotOpen;
  std::span<const uint8_t> chunk = *first;
  int cur = 0;
  for (int64_t i = 0;; ++i) {
    auto ahead = nextChunk(1 - cur);
    if (!ahead.ok()) return ahead.error();
    const bool final = ahead->empty();
    if (aads[final ? 1 : 0].empty()) {
      auto aad = fileAAD(fileID, final);
      if (!aad.ok()) return aad.error();
      aads[final ? 1 : 0] = std::move(aad).value();
    }
    if (chunk.size() < AEAD::kTagSize) return ErrFileDoesNotOpen;
    const size_t length = chunk.size() - AEAD::kTagSize;
    const Nonce nonce = chunkNonce(i);
    const std::span<uint8_t> plain = bufs[cur].span().first(length);
    if (Status st = gcm.open(nonce, chunk, plain, aads[final ? 1 : 0]); !st.ok()) {
      return errors::is(st, ErrCannotDecrypt) ? ErrFileDoesNotOpen : st;
    }
    if (Status st = dst.Write(plain); !st.ok()) return st;
    if (final) return okStatus();
    cur = 1 - cur;
    chunk = *ahead;
  }
}

}  // namespace kandro::e2ee
