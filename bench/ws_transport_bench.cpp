// Round trips and throughput of 1 KiB frames over the WebSocket transport
// (client -> loopback service -> same client), next to a bare Beast echo pair
// over TLS on the same machine in the same run: the floor that the transport,
// the service's routing and the frame codec add to.
//
// The pipelined echoes keep a window of messages in flight, 64 B or 1 KiB of
// payload each, and time every message from its send to its echo. The
// transport's runs use the service's direct echo, so that they show the
// transport's own cost next to the bare Beast pair of the same run: compare
// items_per_second (msgs/s) and p99_us of BM_WsTransportPipelinedEcho with
// those of BM_BeastPipelinedEcho at the same size.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>

#include "bench/support/loopback_client.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/self_signed_cert.h"
#include "testing/service/test_service.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace kandro;
using kandro::bench::kPayload;
using kandro::bench::reportLatency;
using kandro::frame::kHeaderSize;

void BM_WsTransportRoundTrip(benchmark::State& state) {
  bench::LoopbackClient c("ws", bench::transportOf<transport::WsTransport>());
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_WsTransportRoundTrip)->UseRealTime();

// One 1 KiB message at a time through the service's direct echo: the
// transport's own round trip, next to BM_BeastEchoRoundTrip.
void BM_WsTransportDirectRoundTrip(benchmark::State& state) {
  bench::LoopbackClient c("ws", bench::transportOf<transport::WsTransport>());
  c.service->ws().setDirectEcho(true);
  bench::messageRoundTrips(state, c);
}
BENCHMARK(BM_WsTransportDirectRoundTrip)->UseRealTime();

void BM_WsTransportThroughput(benchmark::State& state) {
  bench::LoopbackClient c("ws", bench::transportOf<transport::WsTransport>());
  bench::messageThroughput(state, c);
}
BENCHMARK(BM_WsTransportThroughput)->UseRealTime();

constexpr int kPipelineBatch = 1000;
constexpr int kPipelineWindow = 32;

// Send times and echo times of one batch, and the p99 of their differences.
struct PipelineTimes {
  PipelineTimes() : sent(kPipelineBatch), echoed(kPipelineBatch) {}
  void collect() {
    for (int i = 0; i < kPipelineBatch; ++i) {
      micros.push_back(std::chrono::duration<double, std::micro>(echoed[i] - sent[i]).count());
    }
  }
  std::vector<Clock::time_point> sent, echoed;
  std::vector<double> micros;
};

void BM_WsTransportPipelinedEcho(benchmark::State& state) {
  bench::LoopbackClient c("ws", bench::transportOf<transport::WsTransport>());
  c.service->ws().setDirectEcho(true);
  const size_t payload = static_cast<size_t>(state.range(0));
  frame::Frame msg = bench::makeFrame(frame::FrameData, 4, std::string(payload, 'x'));
  PipelineTimes times;
  std::atomic<int> echoed{0};
  // Echoes come back in the order sent: the n-th echo answers the n-th send.
  c.t->OnFrame([&](frame::FramePtr f) {
    if (f->Type != frame::FrameData) return;
    const int n = echoed.load(std::memory_order_relaxed);
    if (n < kPipelineBatch) times.echoed[n] = Clock::now();
    echoed.store(n + 1, std::memory_order_release);
    echoed.notify_one();
  });
  for (auto _ : state) {
    echoed.store(0);
    int sent = 0;
    while (sent < kPipelineBatch) {
      for (int got = echoed.load(std::memory_order_acquire); sent - got >= kPipelineWindow;
           got = echoed.load(std::memory_order_acquire)) {
        echoed.wait(got);
      }
      times.sent[sent++] = Clock::now();
      (void)c.t->SendFrame(msg);
    }
    for (int got = echoed.load(); got < kPipelineBatch; got = echoed.load()) echoed.wait(got);
    times.collect();
  }
  state.SetItemsProcessed(state.iterations() * kPipelineBatch);
  reportLatency(state, times.micros);
}
BENCHMARK(BM_WsTransportPipelinedEcho)->Arg(64)->Arg(1024)->UseRealTime();

// The floor: a Beast WebSocket echo server and a Beast client over TLS.
struct BeastEcho {
  BeastEcho()
      : serverTls(asio::ssl::context::tls_server), clientTls(asio::ssl::context::tls_client) {
    auto id = testing::makeSelfSignedIdentity();
    serverTls.use_certificate_chain(asio::buffer(id.certificatePem));
    serverTls.use_private_key(asio::buffer(id.privateKeyPem), asio::ssl::context::pem);
    clientTls.set_verify_mode(asio::ssl::verify_none);
    tcp::acceptor acceptor(serverIo, {asio::ip::make_address("127.0.0.1"), 0});
    port = acceptor.local_endpoint().port();
    server = std::thread([this, acceptor = std::move(acceptor)]() mutable {
      tcp::socket s = acceptor.accept();
      s.set_option(tcp::no_delay(true));
      websocket::stream<asio::ssl::stream<tcp::socket>> ws(std::move(s), serverTls);
      ws.next_layer().handshake(asio::ssl::stream_base::server);
      ws.accept();
      beast::flat_buffer buf;
      beast::error_code ec;
      for (;;) {
        ws.read(buf, ec);
        if (ec) return;
        ws.binary(true);
        ws.write(buf.data(), ec);
        if (ec) return;
        buf.consume(buf.size());
      }
    });
    tcp::socket s(clientIo);
    s.connect({asio::ip::make_address("127.0.0.1"), port});
    s.set_option(tcp::no_delay(true));
    client = std::make_unique<websocket::stream<asio::ssl::stream<tcp::socket>>>(std::move(s),
                                                                                 clientTls);
    client->next_layer().handshake(asio::ssl::stream_base::client);
    client->handshake("127.0.0.1", "/ws");
    client->binary(true);
  }
  ~BeastEcho() {
    beast::error_code ec;
    client->close(websocket::close_code::normal, ec);
    server.join();
  }
  asio::io_context serverIo, clientIo;
  asio::ssl::context serverTls, clientTls;
  uint16_t port = 0;
  std::thread server;
  std::unique_ptr<websocket::stream<asio::ssl::stream<tcp::socket>>> client;
};

void BM_BeastEchoRoundTrip(benchmark::State& state) {
  BeastEcho e;
  std::string msg(kPayload + 12, 'x');
  beast::flat_buffer buf;
  std::vector<double> micros;
  for (auto _ : state) {
    auto start = Clock::now();
    e.client->write(asio::buffer(msg));
    e.client->read(buf);
    buf.consume(buf.size());
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations());
  reportLatency(state, micros);
}
BENCHMARK(BM_BeastEchoRoundTrip)->UseRealTime();

void BM_BeastEchoThroughput(benchmark::State& state) {
  BeastEcho e;
  std::string msg(kPayload + 12, 'x');
  const int batch = 500;
  // One thread, a window of 32 messages in flight (an SSL stream cannot be
  // read and written from two threads at once).
  constexpr int kWindow = 32;
  beast::flat_buffer buf;
  for (auto _ : state) {
    int written = 0, read = 0;
    while (read < batch) {
      while (written < batch && written - read < kWindow) {
        e.client->write(asio::buffer(msg));
        ++written;
      }
      e.client->read(buf);
      buf.consume(buf.size());
      ++read;
    }
  }
  state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_BeastEchoThroughput)->UseRealTime();

// The same pipelined echo on one thread: messages of 12 + payload bytes (the
// transport's frame header and payload), written while fewer than the window
// are in flight, one read otherwise.
void BM_BeastPipelinedEcho(benchmark::State& state) {
  BeastEcho e;
  std::string msg(kHeaderSize + static_cast<size_t>(state.range(0)), 'x');
  beast::flat_buffer buf;
  PipelineTimes times;
  for (auto _ : state) {
    int written = 0, read = 0;
    while (read < kPipelineBatch) {
      while (written < kPipelineBatch && written - read < kPipelineWindow) {
        times.sent[written++] = Clock::now();
        e.client->write(asio::buffer(msg));
      }
      e.client->read(buf);
      times.echoed[read++] = Clock::now();
      buf.consume(buf.size());
    }
    times.collect();
  }
  state.SetItemsProcessed(state.iterations() * kPipelineBatch);
  reportLatency(state, times.micros);
}
BENCHMARK(BM_BeastPipelinedEcho)->Arg(64)->Arg(1024)->UseRealTime();

}  // namespace
