// The HTTP/2 transport: round trips and throughput of 1 KiB frames (client
// POST -> loopback service -> the same client's event stream), and the
// event-stream reader alone (base64 frame events to pooled frames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "bench/support/loopback_client.h"
#include "internal/json/base64.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/eventstream/receive.h"
#include "sdk/transport/eventstream/sse_parser.h"
#include "sdk/transport/h2/h2_transport.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;

using kandro::bench::kPayload;

void BM_H2TransportRoundTrip(benchmark::State& state) {
  bench::LoopbackClient c("h2", bench::transportOf<transport::HTTP2Transport>());
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_H2TransportRoundTrip)->UseRealTime();

void BM_H2TransportThroughput(benchmark::State& state) {
  bench::LoopbackClient c("h2", bench::transportOf<transport::HTTP2Transport>());
  bench::messageThroughput(state, c);
}
BENCHMARK(BM_H2TransportThroughput)->UseRealTime();

// Parsing and decoding 1 KiB frame events, fed in 16 KiB reads.
void BM_SseFrameEvents(benchmark::State& state) {
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::copyOf(std::string_view(std::string(kPayload, 'x')));
  auto enc = frame::EncodePooled(f);
  std::string event = "event: frame\ndata: " + kandro::json::base64Encode(enc->bytes()) + "\n\n";
  std::string body;
  for (int i = 0; i < 256; ++i) body += event;
  transport::ReceiveQueue q(512);
  auto ctx = concurrency::Context::background();
  for (auto _ : state) {
    transport::SseParser parser;
    for (size_t off = 0; off < body.size(); off += 16384) {
      std::string_view chunk = std::string_view(body).substr(off, 16384);
      (void)parser.feed({reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size()},
                        [&](std::string_view data) {
                          transport::processSSEFrame(ctx, data, q);
                          return true;
                        });
    }
    q.drain();
  }
  state.SetItemsProcessed(state.iterations() * 256);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}
BENCHMARK(BM_SseFrameEvents);

}  // namespace
