// A client of the in-process loopback service on one transport, for the
// transport benchmarks: it signs in as "alice", sends messages to its own
// user and counts them, and the media frames, as they come back.
//
// Thread-safety: the counters are guarded by `mu`; the transport's handlers
// run on its own tasks, the benchmark loop on the calling thread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/frame/frame_types.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"
#include "testing/service/test_service.h"

namespace kandro::bench {

inline constexpr size_t kPayload = 1024;

inline frame::Frame makeFrame(frame::FrameType type, uint8_t priority, std::string_view payload) {
  frame::Frame f;
  f.Type = type;
  f.SetPriority(priority);
  f.StreamID = 1;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

// The median and the 99th percentile of the round trips, as counters.
inline void reportLatency(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

struct LoopbackClient {
  using MakeTransport =
      std::function<std::unique_ptr<transport::Transport>(const transport::Options&)>;

  // Maps the service's address to the one the client dials (a relay's).
  using Route = std::function<std::string(const std::string&)>;

  // `mode` picks the service's listener ("ws", "quic", "grpc", "h2", "h3").
  LoopbackClient(const std::string& mode, const MakeTransport& make, const Route& route = {}) {
    testing::ServiceOptions o;
    o.tokens = {{"tok", "alice"}};
    service = std::make_unique<testing::TestService>(o);
    transport::Options opts;
    opts.Addr = route ? route(service->addrFor(mode)) : service->addrFor(mode);
    opts.Token = "tok";
    opts.Insecure = true;
    t = make(opts);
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
    if (auto* w = transport::capability<transport::ConnectWaiter>(t.get())) {
      if (!w->WaitConnected(concurrency::Context::background()).ok()) std::abort();
    }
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
  std::unique_ptr<transport::Transport> t;
  frame::Frame message, audio;
  std::mutex mu;
  std::condition_variable cv;
  bool routedOnce = false;
  uint64_t received = 0, media = 0;
};

// One `send` and the wait for its answer per iteration; `wait(n)` returns
// once the n-th answer is in.
template <typename Send, typename Wait>
void roundTrips(benchmark::State& state, Send send, Wait wait) {
  using Clock = std::chrono::steady_clock;
  std::vector<double> micros;
  uint64_t sent = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    send();
    wait(++sent);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  reportLatency(state, micros);
}

// 1 KiB messages to the client's own user, one at a time.
inline void messageRoundTrips(benchmark::State& state, LoopbackClient& c) {
  roundTrips(
      state, [&] { (void)c.t->SendFrame(c.message); }, [&](uint64_t n) { c.waitFor(n); });
}

// 1 KiB messages in batches of 500, counted when all have come back.
inline void messageThroughput(benchmark::State& state, LoopbackClient& c) {
  const int batch = 500;
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) (void)c.t->SendFrame(c.message);
    sent += batch;
    c.waitFor(sent);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

template <typename T>
LoopbackClient::MakeTransport transportOf() {
  return [](const transport::Options& o) {
    return std::make_unique<T>(o, concurrency::Clock::system());
  };
}

}  // namespace kandro::bench
