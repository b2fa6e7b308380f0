#include "sdk/client/files/file_upload_source.h"

#include <unistd.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

#include "internal/digest/sha256.h"
#include "pkg/e2ee/file_io.h"
#include "pkg/e2ee/file_stream.h"
#include "sdk/client/files/file_names.h"

namespace kandro::client {

namespace {

// One read(2) that retries interruptions; 0 at the end of the file.
ssize_t readSome(int fd, uint8_t* p, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, p, n);
    if (r >= 0 || errno != EINTR) return r;
  }
}

class PlainSource final : public UploadSource {
 public:
  explicit PlainSource(int fd) : fd_(fd) {}
  Chunk readFull(std::span<uint8_t> buf) override {
    Chunk c;
    while (c.n < buf.size()) {
      ssize_t r = readSome(fd_, buf.data() + c.n, buf.size() - c.n);
      if (r < 0) {
        c.err = sysError(errno);
        return c;
      }
      if (r == 0) {
        c.end = true;
        return c;
      }
      c.n += static_cast<size_t>(r);
    }
    return c;
  }

 private:
  int fd_;
};

struct CctxFree {
  void operator()(ZSTD_CCtx* p) const { ZSTD_freeCCtx(p); }
};

// Pulls the file through the encoder as the attempt asks for bytes, so that
// memory stays at one input and one output block whatever the file's size.
class ZstdSource final : public UploadSource {
 public:
  ZstdSource(int fd, ZSTD_CCtx* cctx) : fd_(fd), cctx_(cctx), in_(ZSTD_CStreamInSize()) {
    out_.resize(ZSTD_CStreamOutSize());
  }
  Chunk readFull(std::span<uint8_t> buf) override {
    Chunk c;
    while (c.n < buf.size()) {
      if (outPos_ < outLen_) {
        size_t take = std::min(buf.size() - c.n, outLen_ - outPos_);
        std::copy_n(out_.data() + outPos_, take, buf.data() + c.n);
        outPos_ += take;
        c.n += take;
        continue;
      }
      if (done_) {
        c.end = true;
        return c;
      }
      if (Status s = refill(); !s.ok()) {
        c.err = errors::wrap(s, "compression error");
        return c;
      }
    }
    return c;
  }

 private:
  // Produces the next block of the zstd stream into out_.
  Status refill() {
    outPos_ = outLen_ = 0;
    while (outLen_ == 0 && !done_) {
      if (inPos_ == inLen_ && !inputEnded_) {
        ssize_t r = readSome(fd_, in_.data(), in_.size());
        if (r < 0) return sysError(errno);
        inPos_ = 0;
        inLen_ = static_cast<size_t>(r);
        inputEnded_ = r == 0;
      }
      ZSTD_inBuffer in{in_.data(), inLen_, inPos_};
      ZSTD_outBuffer out{out_.data(), out_.size(), 0};
      size_t rc =
          ZSTD_compressStream2(cctx_.get(), &out, &in, inputEnded_ ? ZSTD_e_end : ZSTD_e_continue);
      if (ZSTD_isError(rc)) return errors::make(ZSTD_getErrorName(rc));
      inPos_ = in.pos;
      outLen_ = out.pos;
      if (inputEnded_ && rc == 0) done_ = true;
    }
    return okStatus();
  }

  int fd_;
  std::unique_ptr<ZSTD_CCtx, CctxFree> cctx_;
  std::vector<uint8_t> in_, out_;
  size_t inPos_ = 0, inLen_ = 0, outPos_ = 0, outLen_ = 0;
  bool inputEnded_ = false, done_ = false;
};

// Reads the file for the sealer and hashes the bytes of its first `size`
// as they pass, in order, so that the digest is of what was sealed.
class FdReaderAt final : public e2ee::ReaderAt {
 public:
  FdReaderAt(int fd, int64_t size, const PlainDigests* expected)
      : fd_(fd), size_(size), expected_(expected) {}
  e2ee::ReadResult ReadAt(std::span<uint8_t> p, int64_t offset) override {
    e2ee::ReadResult res = readAt(p, offset);
    if (expected_ && !matches(p.first(res.n), offset)) {
      res.err = errors::make("the file changed while it was sent");
      std::fill(p.begin(), p.end(), uint8_t{0});
      res.n = 0;
      return res;
    }
    if (offset != hashed_) {
      inOrder_ = inOrder_ && offset > size_;  // a look past the end hashes nothing
    } else {
      const int64_t n = std::min<int64_t>(static_cast<int64_t>(res.n), size_ - offset);
      if (n > 0) {
        hasher_.update(p.first(static_cast<size_t>(n)));
        hashed_ += n;
      }
    }
    return res;
  }
  // Whether `bytes`, read at `offset`, are what the expected digests say:
  // a whole piece matches its digest; a look past the end finds nothing.
  bool matches(std::span<const uint8_t> bytes, int64_t offset) const {
    constexpr auto kPiece = static_cast<int64_t>(e2ee::kFileChunkSize);
    if (offset >= expected_->size) return bytes.empty();
    const auto k = static_cast<size_t>(offset / kPiece);
    if (offset % kPiece != 0 || k >= expected_->pieces.size()) return false;
    return digest::sha256Hex(bytes) == expected_->pieces[k];
  }
  // The digest of the whole `size` bytes, or empty when they were not all
  // read in order.
  std::string digest() const {
    if (!inOrder_ || hashed_ != size_) return {};
    return hasher_.hexDigest();
  }

 private:
  e2ee::ReadResult readAt(std::span<uint8_t> p, int64_t offset) {
    e2ee::ReadResult res;
    while (res.n < p.size()) {
      ssize_t r = ::pread(fd_, p.data() + res.n, p.size() - res.n,
                          static_cast<off_t>(offset + static_cast<int64_t>(res.n)));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        res.err = sysError(errno);
        return res;
      }
      if (r == 0) {
        res.err = e2ee::ErrEndOfInput;
        return res;
      }
      res.n += static_cast<size_t>(r);
    }
    return res;
  }

  int fd_;
  const int64_t size_;
  const PlainDigests* expected_;
  digest::Sha256Hasher hasher_;
  int64_t hashed_ = 0;
  bool inOrder_ = true;
};

class SealedSource final : public UploadSource {
 public:
  SealedSource(int fd, int64_t plainSize, const PlainDigests* sealsAgain)
      : reader_(fd, plainSize, sealsAgain) {}
  Status open(const std::vector<uint8_t>& key, int64_t plainSize, const std::string& fileID) {
    auto s = e2ee::SealFile(reader_, plainSize, key, fileID, 0);
    if (!s.ok()) return s.error();
    sealer_.emplace(std::move(*s));
    return okStatus();
  }
  Chunk readFull(std::span<uint8_t> buf) override {
    Chunk c;
    while (c.n < buf.size()) {
      auto r = sealer_->Read(buf.subspan(c.n));
      c.n += r.n;
      if (errors::is(r.err, e2ee::ErrEndOfInput)) {
        c.end = true;
        ended_ = true;
        return c;
      }
      if (!r.err.ok()) {
        c.err = r.err;
        return c;
      }
    }
    return c;
  }
  std::string plainDigest() const override { return ended_ ? reader_.digest() : std::string(); }

 private:
  FdReaderAt reader_;
  std::optional<e2ee::FileSealer> sealer_;
  bool ended_ = false;
};

}  // namespace

Result<std::unique_ptr<UploadSource>> openUploadSource(int fd, const std::string& method,
                                                       const std::vector<uint8_t>& sealKey,
                                                       int64_t plainSize, const std::string& fileID,
                                                       const PlainDigests* sealsAgain) {
  if (!sealKey.empty()) {
    auto src = std::make_unique<SealedSource>(fd, plainSize, sealsAgain);
    if (Status s = src->open(sealKey, plainSize, fileID); !s.ok()) return s;
    return std::unique_ptr<UploadSource>(std::move(src));
  }
  if (method == "zstd") {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    if (cctx == nullptr) return errors::make("failed to create zstd encoder: out of memory");
    (void)ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, ZSTD_CLEVEL_DEFAULT);
    return std::unique_ptr<UploadSource>(std::make_unique<ZstdSource>(fd, cctx));
  }
  return std::unique_ptr<UploadSource>(std::make_unique<PlainSource>(fd));
}

Result<size_t> zstdCompressedLength(std::span<const uint8_t> sample) {
  std::vector<uint8_t> out(ZSTD_compressBound(sample.size()));
  size_t n =
      ZSTD_compress(out.data(), out.size(), sample.data(), sample.size(), ZSTD_CLEVEL_DEFAULT);
  if (ZSTD_isError(n)) return errors::make(ZSTD_getErrorName(n));
  return n;
}

}  // namespace kandro::client
