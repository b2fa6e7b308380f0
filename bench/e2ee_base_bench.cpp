// Speed of the encryption library's base operations: sealing and opening a
// message with a sender key (next to raw AES-256-GCM over the same bytes),
// ratchet lookups across the skip limit, the safety code, the codeword key
// derivation and the device seal.
#include <benchmark/benchmark.h>

#include <memory>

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

// The floor for the one above: AES-256-GCM seal then open of the same body
// size with one reused, already keyed context and a fresh nonce each time,
// with additional data of an envelope's size. No key derivation, padding or
// framing.
void BM_RawAesGcmSealOpen(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> buf(n, 0x42);
  const std::vector<uint8_t> key(32, 7), aad(64, 'a');
  uint8_t nonce[12] = {};
  uint8_t tag[16] = {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                      EVP_CIPHER_CTX_free);
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
  EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), nonce, 1);
  int outl = 0;
  const int len = static_cast<int>(n);
  for (auto _ : state) {
    ++nonce[0];
    EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce, 1);
    EVP_CipherUpdate(ctx.get(), nullptr, &outl, aad.data(), static_cast<int>(aad.size()));
    EVP_CipherUpdate(ctx.get(), buf.data(), &outl, buf.data(), len);
    EVP_CipherFinal_ex(ctx.get(), nullptr, &outl);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag);
    EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, nullptr, nonce, 0);
    EVP_CipherUpdate(ctx.get(), nullptr, &outl, aad.data(), static_cast<int>(aad.size()));
    EVP_CipherUpdate(ctx.get(), buf.data(), &outl, buf.data(), len);
    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag);
    if (EVP_CipherFinal_ex(ctx.get(), nullptr, &outl) != 1) state.SkipWithError("tag");
    benchmark::DoNotOptimize(buf.data());
  }
  EVP_CIPHER_free(cipher);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RawAesGcmSealOpen)->Arg(64)->Arg(1024)->Arg(64 * 1024);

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
