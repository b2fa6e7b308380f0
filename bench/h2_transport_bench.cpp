// The HTTP/2 transport: round trips and throughput of 1 KiB frames (client
// POST -> loopback service -> the same client's event stream), and the
// event-stream reader alone (base64 frame events to pooled frames).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "pkg/frame/base64.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/eventstream/receive.h"
#include "sdk/transport/eventstream/sse_parser.h"
#include "sdk/transport/h2/h2_transport.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;

constexpr size_t kPayload = 1024;

struct H2Loopback {
  H2Loopback() {
    testing::ServiceOptions o;
    o.tokens = {{"tok", "alice"}};
    service = std::make_unique<testing::TestService>(o);
    transport::Options opts;
    opts.Addr = service->addrFor("h2");
    opts.Token = "tok";
    opts.Insecure = true;
    t = std::make_unique<transport::HTTP2Transport>(opts, concurrency::Clock::system());
    std::promise<void> routed;
    bool routedOnce = false;
    t->OnFrame([&, this](frame::FramePtr f) {
      if (f->Type == frame::FrameRoute && !routedOnce) {
        routedOnce = true;
        routed.set_value();
      }
      if (f->Type == frame::FrameData) {
        std::lock_guard lk(mu);
        ++received;
        cv.notify_all();
      }
    });
    if (!t->Connect().ok() || !t->WaitConnected(concurrency::Context::background()).ok()) {
      std::abort();
    }
    frame::Frame hello;
    hello.Type = frame::FrameHello;
    hello.SetPriority(1);
    hello.Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"version":1})"));
    frame::Frame auth = hello;
    auth.Type = frame::FrameAuth;
    auth.Payload = frame::PayloadBytes::copyOf(std::string_view(R"({"token":"tok"})"));
    (void)t->SendFrame(hello);
    (void)t->SendFrame(auth);
    routed.get_future().wait();
    std::string payload = R"({"to":"alice"})"
                          "\x1e" +
                          std::string(kPayload, 'x');
    message.Type = frame::FrameData;
    message.SetPriority(4);
    message.StreamID = 1;
    message.Payload = frame::PayloadBytes::copyOf(std::string_view(payload));
  }
  ~H2Loopback() { (void)t->Close(); }

  void waitFor(uint64_t n) {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return received >= n; });
  }

  std::unique_ptr<testing::TestService> service;
  std::unique_ptr<transport::HTTP2Transport> t;
  frame::Frame message;
  std::mutex mu;
  std::condition_variable cv;
  uint64_t received = 0;
};

void BM_H2TransportRoundTrip(benchmark::State& state) {
  H2Loopback c;
  std::vector<double> micros;
  uint64_t sent = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    (void)c.t->SendFrame(c.message);
    c.waitFor(++sent);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
BENCHMARK(BM_H2TransportRoundTrip)->UseRealTime();

void BM_H2TransportThroughput(benchmark::State& state) {
  H2Loopback c;
  const int batch = 500;
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) (void)c.t->SendFrame(c.message);
    sent += batch;
    c.waitFor(sent);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_H2TransportThroughput)->UseRealTime();

// Parsing and decoding 1 KiB frame events, fed in 16 KiB reads.
void BM_SseFrameEvents(benchmark::State& state) {
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::copyOf(std::string_view(std::string(kPayload, 'x')));
  auto enc = frame::EncodePooled(f);
  std::string event = "event: frame\ndata: " + frame::base64Encode(enc->bytes()) + "\n\n";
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
