#include "pkg/e2ee/file_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;

constexpr size_t kChunk = 65536;
constexpr size_t kSealedChunk = 65552;
const std::vector<uint8_t> kKey(32, 0x5a);
const std::string kFileID = "file-0001";

std::vector<uint8_t> pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> out(n);
  uint32_t x = seed * 2654435761u + 1;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return out;
}

// Reads the whole sealer with reads of `step` bytes.
Result<std::vector<uint8_t>> drain(FileSealer& r, size_t step = 100000) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(step);
  for (;;) {
    ReadResult got = r.Read(buf);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(got.n));
    if (errors::is(got.err, ErrEndOfInput)) return out;
    if (!got.err.ok()) return got.err;
  }
}

Result<std::vector<uint8_t>> sealAll(std::span<const uint8_t> plain, std::string_view id = kFileID,
                                     int64_t offset = 0) {
  SpanReaderAt src(plain);
  auto r = SealFile(src, static_cast<int64_t>(plain.size()), kKey, id, offset);
  if (!r.ok()) return r.error();
  return drain(*r);
}

struct Opened {
  Status st;
  std::vector<uint8_t> written;
};

Opened openAll(std::span<const uint8_t> sealed, std::string_view id = kFileID,
               std::span<const uint8_t> key = kKey) {
  SpanReader src(sealed);
  VectorWriter dst;
  Status st = OpenFile(dst, src, key, id);
  return {st, dst.bytes()};
}

// The chunk format built by hand from the AEAD, independent of the sealer:
// nonce 0^4 || i (64-bit big-endian), additional data label || len16 || id || flag.
std::vector<uint8_t> handSealed(std::span<const uint8_t> plain, std::string_view id,
                                const std::vector<bool>& finalMarks) {
  auto aead = newAEAD(kKey);
  std::vector<uint8_t> out;
  const size_t chunks = finalMarks.size();
  for (size_t i = 0; i < chunks; ++i) {
    std::array<uint8_t, 12> nonce{};
    nonce[11] = static_cast<uint8_t>(i);
    std::vector<uint8_t> aad = bytesOf("kandro/file/seal/v1");
    aad.push_back(static_cast<uint8_t>(id.size() >> 8));
    aad.push_back(static_cast<uint8_t>(id.size()));
    aad.insert(aad.end(), id.begin(), id.end());
    aad.push_back(finalMarks[i] ? 1 : 0);
    const size_t start = std::min(plain.size(), i * kChunk);
    const size_t len = std::min(kChunk, plain.size() - start);
    auto c = aead->seal(nonce, plain.subspan(start, len), aad);
    out.insert(out.end(), c->begin(), c->end());
  }
  return out;
}

TEST(FileStream, SealedSizesAndRoundTrip) {
  struct Case {
    const char* name;
    size_t size;
    size_t chunks;
  };
  const std::array<Case, 6> cases{{{"empty", 0, 1},
                                   {"one byte", 1, 1},
                                   {"one full chunk", kChunk, 1},
                                   {"one chunk and a byte", kChunk + 1, 2},
                                   {"three full chunks", 3 * kChunk, 3},
                                   {"two chunks and a bit", 2 * kChunk + 100, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto plain = pattern(c.size);
    auto sealed = sealAll(plain);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message();
    EXPECT_EQ(sealed->size(), c.size + 16 * c.chunks);
    EXPECT_EQ(sealedFileSize(static_cast<int64_t>(c.size)), static_cast<int64_t>(sealed->size()));

    // The chunk format matches one built by hand from the AEAD.
    std::vector<bool> marks(c.chunks, false);
    marks.back() = true;
    EXPECT_EQ(*sealed, handSealed(plain, kFileID, marks));

    Opened o = openAll(*sealed);
    ASSERT_TRUE(o.st.ok()) << o.st.message();
    EXPECT_EQ(o.written, plain);

    // Small reads hand out the same stream.
    SpanReaderAt src(plain);
    auto r = SealFile(src, static_cast<int64_t>(plain.size()), kKey, kFileID, 0);
    ASSERT_TRUE(r.ok());
    auto small = drain(*r, 1000);
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(*small, *sealed);
  }
}

TEST(FileStream, ReadHandsOutAtMostOneChunk) {
  const auto plain = pattern(2 * kChunk + 7);
  SpanReaderAt src(plain);
  auto r = SealFile(src, static_cast<int64_t>(plain.size()), kKey, kFileID, 0);
  ASSERT_TRUE(r.ok());
  std::vector<uint8_t> big(4 * kSealedChunk);
  const std::array<size_t, 4> expected{kSealedChunk, kSealedChunk, 7 + 16, 0};
  for (size_t want : expected) {
    ReadResult got = r->Read(big);
    EXPECT_EQ(got.n, want);
    if (want == 0) {
      EXPECT_TRUE(errors::is(got.err, ErrEndOfInput));
    }
  }
}

TEST(FileStream, AlteredStreamsDoNotOpen) {
  const auto plain = pattern(3 * kChunk);
  const auto sealed = *sealAll(plain);
  auto cut = [&](size_t n) { return std::vector<uint8_t>(sealed.begin(), sealed.end() - n); };
  auto swapped = sealed;
  std::swap_ranges(swapped.begin(), swapped.begin() + kSealedChunk, swapped.begin() + kSealedChunk);
  auto appended = sealed;
  appended.push_back(0);
  // The single chunk of a small file sealed as if it were not the last one.
  const auto small = pattern(10);
  const std::vector<bool> notFinal{false};
  // Three chunks of which the middle one claims to be the last.
  const std::vector<bool> endsEarly{false, true, true};

  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    size_t writtenBeforeFailure;
  };
  const std::array<Case, 7> cases{{
      {"last chunk dropped", cut(kSealedChunk), kChunk},
      {"cut inside the last chunk", cut(1), 2 * kChunk},
      {"one byte appended", appended, 2 * kChunk},
      {"chunks 0 and 1 swapped", swapped, 0},
      {"final mark missing", handSealed(small, kFileID, notFinal), 0},
      {"final mark on a middle chunk", handSealed(plain, kFileID, endsEarly), kChunk},
      {"empty source", {}, 0},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o = openAll(c.stream);
    EXPECT_TRUE(errors::is(o.st, ErrFileDoesNotOpen)) << o.st.message();
    EXPECT_EQ(o.st.message(), "e2ee: the file does not open");
    ASSERT_EQ(o.written.size(), c.writtenBeforeFailure);
    EXPECT_TRUE(std::equal(o.written.begin(), o.written.end(), plain.begin()) ||
                c.writtenBeforeFailure == 0);
  }

  Opened otherID = openAll(sealed, "file-0002");
  EXPECT_TRUE(errors::is(otherID.st, ErrFileDoesNotOpen));
  EXPECT_TRUE(otherID.written.empty());
  Opened otherKey = openAll(sealed, kFileID, std::vector<uint8_t>(32, 0x5b));
  EXPECT_TRUE(errors::is(otherKey.st, ErrFileDoesNotOpen));
  EXPECT_TRUE(otherKey.written.empty());
}

TEST(FileStream, ReaderFromAnOffsetMatchesTheWholeStream) {
  const auto plain = pattern(2 * kChunk + 100);
  const auto whole = *sealAll(plain);
  const std::array<size_t, 10> offsets{0,
                                       1,
                                       15,
                                       kSealedChunk - 1,
                                       kSealedChunk,
                                       kSealedChunk + 10,
                                       2 * kSealedChunk,
                                       2 * kSealedChunk + 50,
                                       whole.size() - 1,
                                       whole.size()};
  for (size_t off : offsets) {
    SCOPED_TRACE(off);
    auto part = sealAll(plain, kFileID, static_cast<int64_t>(off));
    ASSERT_TRUE(part.ok()) << part.error().message();
    EXPECT_TRUE(std::equal(part->begin(), part->end(), whole.begin() + static_cast<ptrdiff_t>(off),
                           whole.end()));
  }
  // At the end of the stream of a file of whole chunks the reader ends at once.
  const auto full = pattern(kChunk);
  SpanReaderAt src(full);
  auto r = SealFile(src, kChunk, kKey, kFileID, kSealedChunk);
  ASSERT_TRUE(r.ok());
  uint8_t b[16];
  EXPECT_TRUE(errors::is(r->Read(b).err, ErrEndOfInput));
}

TEST(FileStream, RefusesBadKeysAndOffsets) {
  const auto plain = pattern(2 * kChunk);
  SpanReaderAt src(plain);
  const auto size = static_cast<int64_t>(plain.size());
  struct Case {
    const char* name;
    size_t keyLen;
    int64_t offset;
  };
  const std::array<Case, 4> cases{{{"31-byte key", 31, 0},
                                   {"33-byte key", 33, 0},
                                   {"negative offset", 32, -1},
                                   {"offset past the end", 32, sealedFileSize(size) + 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = SealFile(src, size, std::vector<uint8_t>(c.keyLen, 1), kFileID, c.offset);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
  }
  EXPECT_TRUE(errors::is(SealFile(src, -1, kKey, kFileID, 0).error(), ErrMalformed));
  for (size_t len : {31u, 33u}) {
    Opened o = openAll(*sealAll(plain), kFileID, std::vector<uint8_t>(len, 1));
    EXPECT_TRUE(errors::is(o.st, ErrMalformed));
  }
}

TEST(FileStream, FileIdTooLong) {
  const std::string longID(65536, 'x');
  const auto plain = pattern(10);
  auto sealed = sealAll(plain, longID);
  EXPECT_TRUE(errors::is(sealed.error(), ErrFieldTooLong));
  Opened o = openAll(*sealAll(plain), longID);
  EXPECT_TRUE(errors::is(o.st, ErrFieldTooLong));

  // The longest id that fits still works both ways.
  const std::string maxID(65535, 'x');
  auto ok = sealAll(plain, maxID);
  ASSERT_TRUE(ok.ok());
  EXPECT_TRUE(openAll(*ok, maxID).st.ok());
}

// A positional source over a buffer that counts its reads and fails the n-th.
class CountingSource final : public ReaderAt {
 public:
  explicit CountingSource(std::span<const uint8_t> bytes, int failAt = -1)
      : inner_(bytes), failAt_(failAt) {}
  ReadResult ReadAt(std::span<uint8_t> p, int64_t offset) override {
    if (reads++ == failAt_) return {0, kFailure};
    return inner_.ReadAt(p, offset);
  }
  int reads = 0;
  const Error kFailure = errors::make("disk: read failed");

 private:
  SpanReaderAt inner_;
  int failAt_;
};

TEST(FileStream, SourceSizeMismatches) {
  const auto plain = pattern(2 * kChunk + 5);
  // The source holds one byte more than declared: the first two chunks come
  // out normally, the final one fails.
  {
    CountingSource src(plain);
    auto r = SealFile(src, static_cast<int64_t>(plain.size()) - 1, kKey, kFileID, 0);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(src.reads, 0);  // nothing read before the first Read
    std::vector<uint8_t> buf(kSealedChunk);
    EXPECT_EQ(r->Read(buf).n, kSealedChunk);
    EXPECT_EQ(r->Read(buf).n, kSealedChunk);
    ReadResult last = r->Read(buf);
    EXPECT_EQ(last.n, 0u);
    EXPECT_TRUE(errors::is(last.err, ErrFileTooLong));
    EXPECT_EQ(last.err.message(), "e2ee: the file is longer than its size");
  }
  // The source holds less than declared: the chunk that runs short fails.
  {
    SpanReaderAt src(plain);
    auto r = SealFile(src, static_cast<int64_t>(plain.size()) + 1, kKey, kFileID, 0);
    ASSERT_TRUE(r.ok());
    std::vector<uint8_t> buf(kSealedChunk);
    EXPECT_EQ(r->Read(buf).n, kSealedChunk);
    EXPECT_EQ(r->Read(buf).n, kSealedChunk);
    EXPECT_TRUE(errors::is(r->Read(buf).err, ErrFileShort));
  }
}

TEST(FileStream, SourceErrorsAreReturnedAndTheChunkRetried) {
  const auto plain = pattern(2 * kChunk + 5);
  const auto whole = *sealAll(plain);
  // Reads: chunk 0, chunk 1, chunk 2, then the probe past the end.
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    CountingSource src(plain, n);
    auto r = SealFile(src, static_cast<int64_t>(plain.size()), kKey, kFileID, 0);
    ASSERT_TRUE(r.ok());
    std::vector<uint8_t> out;
    std::vector<uint8_t> buf(kSealedChunk);
    bool failed = false;
    for (;;) {
      ReadResult got = r->Read(buf);
      out.insert(out.end(), buf.begin(), buf.begin() + static_cast<ptrdiff_t>(got.n));
      if (errors::is(got.err, ErrEndOfInput)) break;
      if (!got.err.ok()) {
        EXPECT_TRUE(errors::is(got.err, src.kFailure));
        EXPECT_FALSE(failed);
        failed = true;
      }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(out, whole);  // the retry sealed the same chunk, nothing lost
  }
}

// A sequential source that hands out at most `step` bytes per read, reports
// the end together with the last bytes, and fails the n-th read.
class TrickleReader final : public Reader {
 public:
  TrickleReader(std::span<const uint8_t> bytes, size_t step, int failAt = -1)
      : bytes_(bytes), step_(step), failAt_(failAt) {}
  ReadResult Read(std::span<uint8_t> p) override {
    if (reads_++ == failAt_) return {0, kFailure};
    const size_t n = std::min({p.size(), step_, bytes_.size() - pos_});
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(pos_), n, p.begin());
    pos_ += n;
    return {n, pos_ == bytes_.size() ? ErrEndOfInput : okStatus()};
  }
  const Error kFailure = errors::make("network: read failed");

 private:
  std::span<const uint8_t> bytes_;
  size_t step_;
  int failAt_;
  int reads_ = 0;
  size_t pos_ = 0;
};

class FailingWriter final : public Writer {
 public:
  explicit FailingWriter(int failAt) : failAt_(failAt) {}
  Status Write(std::span<const uint8_t> p) override {
    if (writes_++ == failAt_) return kFailure;
    bytes.insert(bytes.end(), p.begin(), p.end());
    return okStatus();
  }
  const Error kFailure = errors::make("disk: write failed");
  std::vector<uint8_t> bytes;

 private:
  int failAt_;
  int writes_ = 0;
};

TEST(FileStream, OpenFileFromFragmentedAndFailingIo) {
  const auto plain = pattern(2 * kChunk + 5);
  const auto sealed = *sealAll(plain);
  for (size_t step : {size_t{1000}, size_t{65552}, size_t{70000}}) {
    SCOPED_TRACE(step);
    TrickleReader src(sealed, step);
    VectorWriter dst;
    ASSERT_TRUE(OpenFile(dst, src, kKey, kFileID).ok());
    EXPECT_EQ(dst.bytes(), plain);
  }
  // Each read of a 70,000-byte trickle fills at most one buffer; fail each in
  // turn: the error comes back as is, and no chunk is written after it.
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    TrickleReader src(sealed, 70000, n);
    VectorWriter dst;
    Status st = OpenFile(dst, src, kKey, kFileID);
    EXPECT_TRUE(errors::is(st, src.kFailure)) << st.message();
    EXPECT_TRUE(std::equal(dst.bytes().begin(), dst.bytes().end(), plain.begin()));
    EXPECT_LT(dst.bytes().size(), plain.size());
  }
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    SpanReader src(sealed);
    FailingWriter dst(n);
    Status st = OpenFile(dst, src, kKey, kFileID);
    EXPECT_TRUE(errors::is(st, dst.kFailure));
    EXPECT_EQ(dst.bytes.size(), static_cast<size_t>(n) * kChunk);
  }
}

TEST(FileStream, SourcesInMemoryAreViewedInPlace) {
  const auto bytes = pattern(10);
  SpanReaderAt at(bytes);
  auto v = at.ViewAt(3, 7);
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ(v->data(), bytes.data() + 3);
  EXPECT_EQ(v->size(), 7u);
  EXPECT_TRUE(at.ViewAt(10, 0).has_value());
  EXPECT_FALSE(at.ViewAt(4, 7).has_value());  // runs past the end
  EXPECT_FALSE(at.ViewAt(11, 0).has_value());
  EXPECT_FALSE(at.ViewAt(-1, 1).has_value());

  SpanReader seq(bytes);
  auto a = seq.View(6);
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->data(), bytes.data());
  EXPECT_EQ(a->size(), 6u);
  auto b = seq.View(6);  // the rest, shorter at the end
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(b->data(), bytes.data() + 6);
  EXPECT_EQ(b->size(), 4u);
  EXPECT_TRUE(seq.View(6)->empty());
  std::array<uint8_t, 4> buf{};
  EXPECT_TRUE(errors::is(seq.Read(buf).err, ErrEndOfInput));  // viewing consumed it

  // Sources that only read lend nothing.
  CountingSource counting(bytes);
  EXPECT_FALSE(counting.ViewAt(0, 1).has_value());
  TrickleReader trickle(bytes, 3);
  EXPECT_FALSE(trickle.View(1).has_value());
}

TEST(FileStream, ViewedAndReadSourcesGiveTheSameStream) {
  for (size_t size : {size_t{0}, size_t{1}, kChunk, kChunk + 1, 2 * kChunk + 100}) {
    SCOPED_TRACE(size);
    const auto plain = pattern(size, 7);
    auto viewed = sealAll(plain);  // SpanReaderAt: sealed from where it lies
    ASSERT_TRUE(viewed.ok());
    for (size_t step : {size_t{1000}, kSealedChunk}) {
      CountingSource src(plain);  // read into the sealer's buffers
      auto r = SealFile(src, static_cast<int64_t>(plain.size()), kKey, kFileID, 0);
      ASSERT_TRUE(r.ok());
      auto read = drain(*r, step);
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(*read, *viewed);
    }

    Opened fromView = openAll(*viewed);  // SpanReader: opened from where it lies
    ASSERT_TRUE(fromView.st.ok()) << fromView.st.message();
    EXPECT_EQ(fromView.written, plain);
    TrickleReader src(*viewed, kSealedChunk);
    VectorWriter dst;
    ASSERT_TRUE(OpenFile(dst, src, kKey, kFileID).ok());
    EXPECT_EQ(dst.bytes(), plain);

    // A flipped bit in the last chunk fails both ways, with nothing of that
    // chunk written.
    auto bad = *viewed;
    bad.back() ^= 1;
    Opened badView = openAll(bad);
    EXPECT_TRUE(errors::is(badView.st, ErrFileDoesNotOpen));
    TrickleReader badSrc(bad, kSealedChunk);
    VectorWriter badDst;
    EXPECT_TRUE(errors::is(OpenFile(badDst, badSrc, kKey, kFileID), ErrFileDoesNotOpen));
    EXPECT_EQ(badView.written, badDst.bytes());
    EXPECT_EQ(badDst.bytes().size(), (fileChunkCount(static_cast<int64_t>(size)) - 1) * kChunk);
  }
}

// A file that exists only as a function of the position, and a writer that
// checks each byte as it arrives: the sealer feeds OpenFile directly, so
// neither side nor the test ever holds the file.
class GeneratedFile final : public ReaderAt {
 public:
  explicit GeneratedFile(int64_t size) : size_(size) {}
  static uint8_t at(int64_t pos) { return static_cast<uint8_t>((pos * 131) >> 3); }
  ReadResult ReadAt(std::span<uint8_t> p, int64_t offset) override {
    size_t n = 0;
    for (; n < p.size() && offset + static_cast<int64_t>(n) < size_; ++n) {
      p[n] = at(offset + static_cast<int64_t>(n));
    }
    return {n, n < p.size() ? ErrEndOfInput : okStatus()};
  }

 private:
  int64_t size_;
};

class CheckingWriter final : public Writer {
 public:
  Status Write(std::span<const uint8_t> p) override {
    for (uint8_t b : p) {
      if (b != GeneratedFile::at(pos++)) ++mismatches;
    }
    return okStatus();
  }
  int64_t pos = 0;
  int64_t mismatches = 0;
};

TEST(FileStream, SealerFeedsOpenFileDirectly) {
  const int64_t size = 40 * static_cast<int64_t>(kChunk) + 123;
  GeneratedFile file(size);
  auto sealer = SealFile(file, size, kKey, kFileID, 0);
  ASSERT_TRUE(sealer.ok());
  CheckingWriter dst;
  Status st = OpenFile(dst, *sealer, kKey, kFileID);
  ASSERT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(dst.pos, size);
  EXPECT_EQ(dst.mismatches, 0);
}

}  // namespace
}  // namespace kandro::e2ee
