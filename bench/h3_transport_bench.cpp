// The HTTP/3 transport: round trips of 1 KiB chat frames (POST -> loopback
// service -> the same client's event stream), media datagram round trips
// (datagram out, the service's echo back to the media handler), and the
// HTTP/3 frame reader alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "bench/support/loopback_client.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/h3/h3_frames.h"
#include "sdk/transport/h3/h3_transport.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;

using kandro::bench::kPayload;

void BM_H3TransportRoundTrip(benchmark::State& state) {
  bench::LoopbackClient c("h3", bench::transportOf<transport::HTTP3Transport>());
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_H3TransportRoundTrip)->UseRealTime();

// 160-byte audio datagrams echoed by the service to the media handler.
void BM_H3MediaDatagramRoundTrip(benchmark::State& state) {
  bench::LoopbackClient c("h3", bench::transportOf<transport::HTTP3Transport>());
  const frame::Frame media = bench::makeFrame(frame::FrameAudio, 0, std::string(160, 'a'));
  bench::roundTrips(
      state, [&] { (void)c.t->SendFrameMedia(media); },
      [&](uint64_t n) { c.waitMedia(n, std::chrono::hours(1)); });
}
BENCHMARK(BM_H3MediaDatagramRoundTrip)->UseRealTime();

// A response of 1 KiB DATA frames fed in 1200-byte pieces, as packets bring
// them.
void BM_H3FrameReader(benchmark::State& state) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < 64; ++i) {
    auto f =
        transport::h3::encodeFrame(transport::h3::kFrameData, std::vector<uint8_t>(kPayload, 'x'));
    stream.insert(stream.end(), f.begin(), f.end());
  }
  for (auto _ : state) {
    transport::h3::FrameReader r;
    std::vector<transport::h3::FrameReader::Frame> out;
    for (size_t pos = 0; pos < stream.size(); pos += 1200) {
      const size_t n = std::min<size_t>(1200, stream.size() - pos);
      (void)r.feed(std::span<const uint8_t>(stream).subspan(pos, n), out);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_H3FrameReader);

}  // namespace
