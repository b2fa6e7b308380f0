// 1 KiB round trips (client -> loopback service -> same client) and media
// frames per second over the QUIC transport, next to the WebSocket transport
// in the same run. QUIC media travels as datagrams that the service echoes;
// WebSocket media travels as frames that the service records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "bench/support/loopback_client.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/quic_listener.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
using bench::LoopbackClient;
using bench::transportOf;

void BM_QuicRoundTrip1KiB(benchmark::State& state) {
  LoopbackClient c("quic", transportOf<transport::QuicTransport>());
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_QuicRoundTrip1KiB)->UseRealTime();

void BM_WsRoundTrip1KiB(benchmark::State& state) {
  LoopbackClient c("ws", transportOf<transport::WsTransport>());
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_WsRoundTrip1KiB)->UseRealTime();

// 1 KiB audio frames as datagrams, in batches of 64, echoed by the service.
// Datagrams may be lost: a batch waits at most 1 s and the losses are counted.
void BM_QuicMediaDatagrams(benchmark::State& state) {
  LoopbackClient c("quic", transportOf<transport::QuicTransport>());
  constexpr int kBatch = 64;
  uint64_t sent = 0, got = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) (void)c.t->SendFrameMedia(c.audio);
    sent += kBatch;
    got = c.waitMedia(sent, std::chrono::seconds(1));
  }
  state.SetItemsProcessed(static_cast<int64_t>(got));
  state.counters["lost"] = static_cast<double>(sent - std::min(sent, got));
}
BENCHMARK(BM_QuicMediaDatagrams)->UseRealTime();

// 1 KiB audio frames over WebSocket, counted when the service has them.
void BM_WsMediaFrames(benchmark::State& state) {
  LoopbackClient c("ws", transportOf<transport::WsTransport>());
  constexpr int kBatch = 64;
  size_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) (void)c.t->SendFrameMedia(c.audio);
    sent += kBatch;
    (void)c.service->core().waitUntil(
        [&](const std::vector<testing::ConnectionRecord>& r) {
          return !r.empty() && r[0].frames.size() >= sent + 2;
        },
        std::chrono::seconds(10));
  }
  state.SetItemsProcessed(static_cast<int64_t>(sent));
}
BENCHMARK(BM_WsMediaFrames)->UseRealTime();

}  // namespace
