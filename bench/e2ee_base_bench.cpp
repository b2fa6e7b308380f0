// Speed of the encryption library's base operations: sealing and opening a
// message with a sender key (next to raw AES-256-GCM over the same bytes,
// and as a ratio to its limit measured in the same run),
// ratchet lookups across the skip limit, the safety code, the codeword key
// derivation and the device seal.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include <openssl/evp.h>

#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/safety_code.h"
#include "pkg/e2ee/sender_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {
namespace {

const Context kContext{"alice", "bob", "message-id-0001", ""};
const Bytes kDevice(std::vector<uint8_t>(8, 1));

void sealOpenMessages(benchmark::State& state) {
  state.SetLabel(activeShaKernels() == ShaKernels::kShaExtensions ? "sha-extensions"
                                                                  : "openssl-sha");
  const std::vector<uint8_t> body(static_cast<size_t>(state.range(0)), 0x42);
  SenderKey owner = *NewSenderKey();
  SenderKey receiver = owner;
  for (auto _ : state) {
    auto sealed = owner.Seal(kDevice, kContext, {}, body, nullptr);
    auto opened = receiver.Open(sealed->envelope, kContext, sealed->sealed, {}, false);
    benchmark::DoNotOptimize(opened);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// With the HMAC steps chosen for this processor.
void BM_SealOpenMessage(benchmark::State& state) { sealOpenMessages(state); }
BENCHMARK(BM_SealOpenMessage)->Arg(64)->Arg(1024)->Arg(64 * 1024);

// With the HMAC steps on OpenSSL's SHA-256 forced, as on processors without
// the SHA extensions.
void BM_SealOpenMessageOpensslSha(benchmark::State& state) {
  const ShaKernels chosen = activeShaKernels();
  useShaKernels(ShaKernels::kOpenssl);
  sealOpenMessages(state);
  useShaKernels(chosen);
}
BENCHMARK(BM_SealOpenMessageOpensslSha)->Arg(1024);

// AES-256-GCM seal then open of `n` body bytes with one reused, already
// keyed context and a fresh nonce each time, with additional data of an
// envelope's size. No key derivation, padding or framing.
class RawGcm {
 public:
  explicit RawGcm(size_t n)
      : buf_(n, 0x42),
        key_(32, 7),
        aad_(64, 'a'),
        ctx_(EVP_CIPHER_CTX_new()),
        cipher_(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr)) {
    EVP_CipherInit_ex(ctx_.get(), cipher_.get(), nullptr, key_.data(), nonce_, 1);
  }

  // One seal and open; false when the tag did not verify.
  bool sealOpen() {
    int outl = 0;
    const int len = static_cast<int>(buf_.size());
    ++nonce_[0];
    EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce_, 1);
    EVP_CipherUpdate(ctx_.get(), nullptr, &outl, aad_.data(), static_cast<int>(aad_.size()));
    EVP_CipherUpdate(ctx_.get(), buf_.data(), &outl, buf_.data(), len);
    EVP_CipherFinal_ex(ctx_.get(), nullptr, &outl);
    EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_GET_TAG, 16, tag_);
    EVP_CipherInit_ex(ctx_.get(), nullptr, nullptr, nullptr, nonce_, 0);
    EVP_CipherUpdate(ctx_.get(), nullptr, &outl, aad_.data(), static_cast<int>(aad_.size()));
    EVP_CipherUpdate(ctx_.get(), buf_.data(), &outl, buf_.data(), len);
    EVP_CIPHER_CTX_ctrl(ctx_.get(), EVP_CTRL_GCM_SET_TAG, 16, tag_);
    const bool ok = EVP_CipherFinal_ex(ctx_.get(), nullptr, &outl) == 1;
    benchmark::DoNotOptimize(buf_.data());
    return ok;
  }

 private:
  struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  };
  struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
  };
  std::vector<uint8_t> buf_;
  const std::vector<uint8_t> key_, aad_;
  uint8_t nonce_[12] = {};
  uint8_t tag_[16] = {};
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx_;
  std::unique_ptr<EVP_CIPHER, CipherFree> cipher_;
};

// The floor for the one above: raw AES-256-GCM over the same body size.
void BM_RawAesGcmSealOpen(benchmark::State& state) {
  RawGcm raw(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    if (!raw.sealOpen()) state.SkipWithError("tag");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawAesGcmSealOpen)->Arg(64)->Arg(1024)->Arg(64 * 1024);

// This thread's processor time.
int64_t threadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

// Seal + open of a message against its limit, 1.5x raw AES-256-GCM of the
// same body size plus 1 us, both timed in this run: short batches of the two
// alternate, so that the machine's load falls on both alike, and each is
// timed in this thread's processor time, so that time spent preempted on a
// shared machine counts for neither. Counters: each one's time per message in
// ns and the ratio to the limit (goal <= 1).
void BM_SealOpenVsLimit(benchmark::State& state) {
  constexpr int kBatch = 64;
  const std::vector<uint8_t> body(static_cast<size_t>(state.range(0)), 0x42);
  SenderKey owner = *NewSenderKey();
  SenderKey receiver = owner;
  RawGcm raw(body.size());
  int64_t sealTime = 0, rawTime = 0;
  int64_t messages = 0;
  for (auto _ : state) {
    const int64_t t0 = threadNanoseconds();
    for (int i = 0; i < kBatch; ++i) {
      auto sealed = owner.Seal(kDevice, kContext, {}, body, nullptr);
      auto opened = receiver.Open(sealed->envelope, kContext, sealed->sealed, {}, false);
      if (!opened.ok()) state.SkipWithError("open");
      benchmark::DoNotOptimize(opened);
    }
    const int64_t t1 = threadNanoseconds();
    for (int i = 0; i < kBatch; ++i) {
      if (!raw.sealOpen()) state.SkipWithError("tag");
    }
    sealTime += t1 - t0;
    rawTime += threadNanoseconds() - t1;
    messages += kBatch;
  }
  if (messages == 0) return;
  const double sealNs = static_cast<double>(sealTime) / static_cast<double>(messages);
  const double rawNs = static_cast<double>(rawTime) / static_cast<double>(messages);
  state.counters["seal_open_ns"] = sealNs;
  state.counters["raw_gcm_ns"] = rawNs;
  state.counters["limit_ratio"] = sealNs / (1.5 * rawNs + 1000.0);
}
BENCHMARK(BM_SealOpenVsLimit)->Arg(1024);

void BM_SealSignedMessage(benchmark::State& state) {
  const std::vector<uint8_t> body(1024, 0x42);
  SenderKey owner = *NewSenderKey();
  const SigningKey signer = *SigningKeyFromSeed(std::vector<uint8_t>(32, 7));
  for (auto _ : state) {
    auto sealed = owner.Seal(kDevice, kContext, {}, body, &signer);
    benchmark::DoNotOptimize(sealed);
  }
}
BENCHMARK(BM_SealSignedMessage);

void BM_KeyAtSkip(benchmark::State& state) {
  SenderKey receiver = *NewSenderKey();
  const auto skip = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    auto found = receiver.keyAt(skip, kMaxSkipSigned);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_KeyAtSkip)->Arg(1)->Arg(2000)->Arg(200000)->Unit(benchmark::kMicrosecond);

void BM_SafetyCode(benchmark::State& state) {
  const std::vector<uint8_t> a(32, 1), b(32, 2);
  for (auto _ : state) benchmark::DoNotOptimize(SafetyCode("alice", a, "bob", b));
}
BENCHMARK(BM_SafetyCode)->Unit(benchmark::kMillisecond);

void BM_CodewordKDF(benchmark::State& state) {
  const std::string codeword = *NewCodeword();
  for (auto _ : state) {
    benchmark::DoNotOptimize(codewordKDF(labels::kBackup, codeword, "alice"));
  }
}
BENCHMARK(BM_CodewordKDF)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_DeviceSealOpen(benchmark::State& state) {
  const KEMKey key = *NewKEMKey();
  const Bytes pub = key.Public();
  const std::vector<uint8_t> info(96, 'i'), pt(36, 'p');
  for (auto _ : state) {
    auto sealed = sealToDevice(pub, info, pt);
    benchmark::DoNotOptimize(openForDevice(key, info, *sealed));
  }
}
BENCHMARK(BM_DeviceSealOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kandro::e2ee
