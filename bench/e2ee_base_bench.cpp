// Speed of the encryption library's base operations: sealing and opening a
// message with a sender key, ratchet lookups across the skip limit, the
// safety code, the codeword key derivation and the device seal.
#include <benchmark/benchmark.h>

#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/safety_code.h"
#include "pkg/e2ee/sender_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {
namespace {

const Context kContext{"alice", "bob", "message-id-0001", ""};
const Bytes kDevice(std::vector<uint8_t>(8, 1));

void BM_SealOpenMessage(benchmark::State& state) {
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
BENCHMARK(BM_SealOpenMessage)->Arg(64)->Arg(1024)->Arg(64 * 1024);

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
