// Frame codec throughput next to a plain memcpy of the same sizes, so that the
// ratios (encode vs copy, decode vs copy) can be read from one run.
#include <cstdint>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "pkg/frame/codec.h"

namespace {

using namespace kandro::frame;

std::vector<uint8_t> makePayload(size_t n) {
  std::vector<uint8_t> p(n);
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(i * 31);
  return p;
}

// The frame every encode case writes: a data frame with flags over PAYLOAD.
Frame frameOver(const std::vector<uint8_t>& payload) {
  Frame f;
  f.Type = FrameType{3};
  f.Flags = 4;
  f.StreamID = 1;
  f.Payload = PayloadBytes::view(payload);
  return f;
}

std::vector<uint8_t> encoded(size_t n) {
  std::vector<uint8_t> payload = makePayload(n);
  Frame f;
  f.Type = FrameType{3};
  f.StreamID = 1;
  f.Payload = PayloadBytes::view(payload);
  auto enc = EncodePooled(&f);
  return {enc->bytes().begin(), enc->bytes().end()};
}

void BM_Memcpy(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> src = makePayload(n);
  std::vector<uint8_t> dst(n + kHeaderSize);
  for (auto _ : state) {
    std::memcpy(dst.data() + kHeaderSize, src.data(), n);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_EncodePooled(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> payload = makePayload(n);
  const Frame f = frameOver(payload);
  for (auto _ : state) {
    auto enc = EncodePooled(&f);
    benchmark::DoNotOptimize(enc->data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// Encodes into a buffer the caller keeps, the form without a result object:
// the figure to read next to BM_Memcpy.
void BM_EncodeTo(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> payload = makePayload(n);
  const Frame f = frameOver(payload);
  std::vector<uint8_t> out(n + kHeaderSize);
  for (auto _ : state) {
    benchmark::DoNotOptimize(EncodeTo(f, out));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

// Encodes into a pool buffer without a result object, as the WebSocket
// transport's send path does.
void BM_EncodeToPool(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> payload = makePayload(n);
  const Frame f = frameOver(payload);
  for (auto _ : state) {
    EncodedFrame enc = EncodeToPool(f);
    benchmark::DoNotOptimize(enc.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_DecodeInto(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in = encoded(n);
  Frame f;
  for (auto _ : state) {
    auto st = DecodeInto(f, in);
    benchmark::DoNotOptimize(st);
    benchmark::DoNotOptimize(f.Payload.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

void BM_Decode(benchmark::State& state) {
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> in = encoded(n);
  for (auto _ : state) {
    auto f = Decode(in);
    benchmark::DoNotOptimize(f->get()->Payload.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(n));
}

#define KANDRO_SIZES Arg(64)->Arg(1024)->Arg(65536)
BENCHMARK(BM_Memcpy)->KANDRO_SIZES;
BENCHMARK(BM_EncodePooled)->KANDRO_SIZES;
BENCHMARK(BM_EncodeTo)->KANDRO_SIZES;
BENCHMARK(BM_EncodeToPool)->KANDRO_SIZES;
BENCHMARK(BM_DecodeInto)->KANDRO_SIZES;
BENCHMARK(BM_Decode)->KANDRO_SIZES;

}  // namespace
