// 1 KiB round trips (client -> loopback service -> same client) and media
// frames per second over the QUIC transport, next to the WebSocket transport
// in the same run. QUIC media travels as datagrams that the service echoes;
// WebSocket media travels as frames that the service records.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "pkg/frame/frame_types.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/quic_listener.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
constexpr size_t kPayload = 1024;

frame::Frame makeFrame(frame::FrameType type, uint8_t priority, std::string_view payload) {
  frame::Frame f;
  f.Type = type;
  f.SetPriority(priority);
  f.StreamID = 1;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

// A client of the loopback service on one transport that sends messages to
// its own user and counts them, and the media frames, as they come back.
template <typename T>
struct LoopbackClient {
  explicit LoopbackClient(const std::string& mode) {
    testing::ServiceOptions o;
    o.tokens = {{"tok", "alice"}};
    service = std::make_unique<testing::TestService>(o);
    transport::Options opts;
    opts.Addr = service->addrFor(mode);
    opts.Token = "tok";
    opts.Insecure = true;
    t = std::make_unique<T>(opts, concurrency::Clock::system());
    auto routed = std::make_shared<std::promise<void>>();
    t->OnFrame([this, routed](frame::FramePtr f) {
      std::lock_guard lk(mu);
      if (f->Type == frame::FrameRoute && !routedOnce) {
        routedOnce = true;
        routed->set_value();
      }
      if (f->Type == frame::FrameData) ++received;
      cv.notify_all();
    });
    t->OnMediaFrame([this](frame::FramePtr) {
      std::lock_guard lk(mu);
      ++media;
      cv.notify_all();
    });
    if (!t->Connect().ok()) std::abort();
    (void)t->SendFrame(makeFrame(frame::FrameHello, 1, R"({"version":1})"));
    (void)t->SendFrame(makeFrame(frame::FrameAuth, 1, R"({"token":"tok"})"));
    routed->get_future().wait();
    message = makeFrame(frame::FrameData, 4,
                        R"({"to":"alice"})" + std::string("\x1e") + std::string(kPayload, 'x'));
    audio = makeFrame(frame::FrameAudio, 0, std::string(kPayload, 'a'));
  }
  ~LoopbackClient() { (void)t->Close(); }

  void waitFor(uint64_t n) {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return received >= n; });
  }
  // Waits for `n` echoed media frames, at most `limit`; answers how many came.
  uint64_t waitMedia(uint64_t n, std::chrono::milliseconds limit) {
    std::unique_lock lk(mu);
    cv.wait_for(lk, limit, [&] { return media >= n; });
    return media;
  }

  std::unique_ptr<testing::TestService> service;
  std::unique_ptr<T> t;
  frame::Frame message, audio;
  std::mutex mu;
  std::condition_variable cv;
  bool routedOnce = false;
  uint64_t received = 0, media = 0;
};

template <typename T>
void roundTrip(benchmark::State& state, const std::string& mode) {
  LoopbackClient<T> c(mode);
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
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  }
}

void BM_QuicRoundTrip1KiB(benchmark::State& state) {
  roundTrip<transport::QuicTransport>(state, "quic");
}
BENCHMARK(BM_QuicRoundTrip1KiB)->UseRealTime();

void BM_WsRoundTrip1KiB(benchmark::State& state) { roundTrip<transport::WsTransport>(state, "ws"); }
BENCHMARK(BM_WsRoundTrip1KiB)->UseRealTime();

// 1 KiB audio frames as datagrams, in batches of 64, echoed by the service.
// Datagrams may be lost: a batch waits at most 1 s and the losses are counted.
void BM_QuicMediaDatagrams(benchmark::State& state) {
  LoopbackClient<transport::QuicTransport> c("quic");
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
  LoopbackClient<transport::WsTransport> c("ws");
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
