// Speed of sealed file streams over a 64 MiB file: sealing through the
// stream reader and opening with OpenFile, next to one pass of raw
// AES-256-GCM over the same bytes, so the cost of chunking (a fresh nonce,
// additional data and tag per 64 KiB) shows as the gap between the two.
// The streams run from a source in memory, which they read where it lies,
// and from one that can only copy out (as a file descriptor does), which
// adds one copy of every byte.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "pkg/e2ee/file_stream.h"

namespace kandro::e2ee {
namespace {

constexpr size_t kFileSize = size_t{64} << 20;
const std::vector<uint8_t> kKey(32, 0x42);
const uint8_t kNonce[12] = {};

const std::vector<uint8_t>& plainFile() {
  static const std::vector<uint8_t> file(kFileSize, 0xa5);
  return file;
}

const std::vector<uint8_t>& sealedFile() {
  static const std::vector<uint8_t> sealed = [] {
    SpanReaderAt src(plainFile());
    auto r = SealFile(src, static_cast<int64_t>(kFileSize), kKey, "bench-file", 0);
    std::vector<uint8_t> out;
    if (!r.ok() || !readAll(*r, out).ok()) std::abort();
    return out;
  }();
  return sealed;
}

class DiscardWriter final : public Writer {
 public:
  Status Write(std::span<const uint8_t> p) override {
    benchmark::DoNotOptimize(p.data());
    return okStatus();
  }
};

// Sources that hand out copies only, like files read through a descriptor.
class CopyingReaderAt final : public ReaderAt {
 public:
  explicit CopyingReaderAt(std::span<const uint8_t> bytes) : inner_(bytes) {}
  ReadResult ReadAt(std::span<uint8_t> p, int64_t offset) override {
    return inner_.ReadAt(p, offset);
  }

 private:
  SpanReaderAt inner_;
};

class CopyingReader final : public Reader {
 public:
  explicit CopyingReader(std::span<const uint8_t> bytes) : inner_(bytes) {}
  ReadResult Read(std::span<uint8_t> p) override { return inner_.Read(p); }

 private:
  SpanReader inner_;
};

template <typename Source>
void BM_SealFileStream(benchmark::State& state) {
  Source src(plainFile());
  std::vector<uint8_t> buf(kSealedFileChunkSize);
  for (auto _ : state) {
    auto r = SealFile(src, static_cast<int64_t>(kFileSize), kKey, "bench-file", 0);
    for (;;) {
      ReadResult got = r->Read(buf);
      if (!got.err.ok()) break;
      benchmark::DoNotOptimize(buf.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_SealFileStream<SpanReaderAt>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SealFileStream<CopyingReaderAt>)->Unit(benchmark::kMillisecond);

template <typename Source>
void BM_OpenFileStream(benchmark::State& state) {
  const auto& sealed = sealedFile();
  for (auto _ : state) {
    Source src(sealed);
    DiscardWriter dst;
    if (!OpenFile(dst, src, kKey, "bench-file").ok()) state.SkipWithError("does not open");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_OpenFileStream<SpanReader>)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenFileStream<CopyingReader>)->Unit(benchmark::kMillisecond);

// One AES-256-GCM pass over the whole file, in place, with a single tag.
void rawGcm(std::vector<uint8_t>& buf, int encrypt) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_CipherInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, kKey.data(), kNonce, encrypt);
  int outl = 0;
  EVP_CipherUpdate(ctx.get(), buf.data(), &outl, buf.data(), static_cast<int>(buf.size()));
  uint8_t tag[16] = {};
  if (!encrypt) EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag);
  EVP_CipherFinal_ex(ctx.get(), nullptr, &outl);
  if (encrypt) EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag);
  benchmark::DoNotOptimize(tag);
}

void BM_RawAesGcmSeal(benchmark::State& state) {
  std::vector<uint8_t> buf = plainFile();
  for (auto _ : state) rawGcm(buf, 1);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_RawAesGcmSeal)->Unit(benchmark::kMillisecond);

void BM_RawAesGcmOpen(benchmark::State& state) {
  std::vector<uint8_t> buf = plainFile();
  for (auto _ : state) rawGcm(buf, 0);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFileSize));
}
BENCHMARK(BM_RawAesGcmOpen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::e2ee
