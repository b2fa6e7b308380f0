// Speed of sealed call media: one 160-byte audio unit and one 30 KiB video
// unit sealed by the sending call and opened by the receiving one, through the
// call-encryption state, against a plain copy of the same unit measured in the
// same run. Each case reports units per second and x_copy (how many plain
// copies take as long as one seal and open).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "pkg/e2ee/call_key_packet.h"
#include "sdk/client/calls/call_crypto.h"

namespace kandro::client {
namespace {

constexpr uint32_t kSender = 11;
constexpr uint32_t kReceiver = 22;

// Seconds per plain copy of a unit of `size` bytes, measured once per size.
double copySeconds(size_t size) {
  std::vector<uint8_t> src(size, 7), dst(size);
  constexpr int kRounds = 200000;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRounds; ++i) {
    std::memcpy(dst.data(), src.data(), size);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRounds;
}

void BM_SealAndOpen(benchmark::State& state) {
  const bool video = state.range(0) != 0;
  const size_t size = video ? 30 * 1024 : 160;
  const uint16_t ftype = video ? e2ee::kVideoFrameType : e2ee::kAudioFrameType;
  auto& clock = concurrency::Clock::system();
  CallCrypto sender(clock), receiver(clock);
  auto sent = sender.begin("call", "bob", kSender);
  if (!sent.ok() || !receiver.begin("call", "alice", kReceiver).ok()) {
    state.SkipWithError("call not begun");
    return;
  }
  e2ee::CallKeyPacket packet;
  packet.Call = "call";
  packet.Stream = kSender;
  (void)receiver.takeKey("alice", packet, sent->key);

  const std::vector<uint8_t> plain(size, 5);
  uint32_t seq = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    ++seq;
    auto sealed = sender.seal(kSender, video, ftype, seq, seq, plain);
    MediaUnit u;
    u.stream = kSender;
    u.video = video;
    u.ftype = ftype;
    u.seq = seq;
    u.pts = seq;
    u.data = std::move(sealed->bytes);
    u.at = clock.now();
    auto opened = receiver.open(std::move(u));
    if (opened.size() != 1) state.SkipWithError("unit did not open");
    benchmark::DoNotOptimize(opened);
  }
  const double perUnit =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
      static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["units_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_copy"] = perUnit / copySeconds(size);
}
BENCHMARK(BM_SealAndOpen)->ArgName("video")->Arg(0)->Arg(1);

}  // namespace
}  // namespace kandro::client
