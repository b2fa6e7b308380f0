// The HTTP/3 transport: round trips of 1 KiB chat frames (POST -> loopback
// service -> the same client's event stream), media datagram round trips
// (datagram out, the service's echo back to the media handler), and the
// HTTP/3 frame reader alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <mutex>

#include "pkg/frame/frame_types.h"
#include "sdk/transport/h3/h3_frames.h"
#include "sdk/transport/h3/h3_transport.h"
#include "testing/service/test_service.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;

constexpr size_t kPayload = 1024;

struct H3Loopback {
  H3Loopback() {
    testing::ServiceOptions o;
    o.tokens = {{"tok", "alice"}};
    service = std::make_unique<testing::TestService>(o);
    transport::Options opts;
    opts.Addr = service->addrFor("h3");
    opts.Token = "tok";
    opts.Insecure = true;
    t = std::make_unique<transport::HTTP3Transport>(opts, concurrency::Clock::system());
    std::promise<void> routed;
    bool routedOnce = false;
    t->OnFrame([&, this](frame::FramePtr f) {
      if (f->Type == frame::FrameRoute && !routedOnce) {
        routedOnce = true;
        routed.set_value();
      }
      if (f->Type == frame::FrameData) count();
    });
    t->OnMediaFrame([this](frame::FramePtr) { count(); });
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
    media.Type = frame::FrameAudio;
    media.Payload = frame::PayloadBytes::copyOf(std::string_view(std::string(160, 'a')));
  }
  ~H3Loopback() { (void)t->Close(); }

  void count() {
    std::lock_guard lk(mu);
    ++received;
    cv.notify_all();
  }
  void waitFor(uint64_t n) {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return received >= n; });
  }

  std::unique_ptr<testing::TestService> service;
  std::unique_ptr<transport::HTTP3Transport> t;
  frame::Frame message, media;
  std::mutex mu;
  std::condition_variable cv;
  uint64_t received = 0;
};

template <typename Send>
void roundTrips(benchmark::State& state, H3Loopback& c, Send send) {
  std::vector<double> micros;
  uint64_t sent = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    send();
    c.waitFor(++sent);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  std::sort(micros.begin(), micros.end());
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}

void BM_H3TransportRoundTrip(benchmark::State& state) {
  H3Loopback c;
  roundTrips(state, c, [&] { (void)c.t->SendFrame(c.message); });
}
BENCHMARK(BM_H3TransportRoundTrip)->UseRealTime();

void BM_H3MediaDatagramRoundTrip(benchmark::State& state) {
  H3Loopback c;
  roundTrips(state, c, [&] { (void)c.t->SendFrameMedia(c.media); });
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
