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
// those of BM_BeastPipelinedEcho at the same size, or read the ratios of
// BM_WsPipelinedEchoVsBare, which runs both by turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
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

// Send times and echo times of one batch, and the round trips of every batch
// so far.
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

// Times that the threads of this process have gone to sleep so far: each
// one is a hand-off that another thread (or the network) has to wake up.
uint64_t processSleeps() {
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream status(task.path() / "status");
    std::string key;
    uint64_t value = 0;
    while (status >> key) {
      if (key == "voluntary_ctxt_switches:" && status >> value) total += value;
    }
  }
  return total;
}

// sleeps_per_msg of a pipelined echo: see BM_WsPipelinedEchoVsBare.
void reportSleeps(benchmark::State& state, uint64_t sleeps) {
  state.counters["sleeps_per_msg"] =
      static_cast<double>(sleeps) / static_cast<double>(state.iterations() * kPipelineBatch);
}

double percentile(std::vector<double> v, size_t perCent) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() * perCent / 100];
}

// The transport's side of the pipelined echo: a client of the loopback
// service, whose direct echo sends every message straight back. The sending
// thread sleeps on a condition variable while the window is full: an atomic
// wait spins and yields first, which on a busy machine gives its CPU away at
// every echo.
class WsPipeline {
 public:
  explicit WsPipeline(size_t payload)
      : c_("ws", bench::transportOf<transport::WsTransport>()),
        msg_(bench::makeFrame(frame::FrameData, 4, std::string(payload, 'x'))) {
    c_.service->ws().setDirectEcho(true);
    // Echoes come back in the order sent: the n-th echo answers the n-th
    // send.
    c_.t->OnFrame([this](frame::FramePtr f) {
      if (f->Type != frame::FrameData) return;
      const auto now = Clock::now();
      {
        std::lock_guard lk(mu_);
        if (echoed_ < kPipelineBatch) times_->echoed[echoed_] = now;
        ++echoed_;
      }
      echoedCv_.notify_one();
    });
  }

  // One batch, sent while fewer than the window are in flight.
  void run(PipelineTimes& times) {
    {
      std::lock_guard lk(mu_);
      times_ = &times;
      echoed_ = 0;
    }
    for (int sent = 0; sent < kPipelineBatch;) {
      {
        std::unique_lock lk(mu_);
        echoedCv_.wait(lk, [&] { return sent - echoed_ < kPipelineWindow; });
      }
      times.sent[sent++] = Clock::now();
      (void)c_.t->SendFrame(msg_);
    }
    std::unique_lock lk(mu_);
    echoedCv_.wait(lk, [&] { return echoed_ >= kPipelineBatch; });
    times.collect();
  }

 private:
  bench::LoopbackClient c_;
  const frame::Frame msg_;
  std::mutex mu_;
  std::condition_variable echoedCv_;
  int echoed_ = 0;                  // guarded by mu_
  PipelineTimes* times_ = nullptr;  // guarded by mu_
};

void BM_WsTransportPipelinedEcho(benchmark::State& state) {
  WsPipeline ws(static_cast<size_t>(state.range(0)));
  PipelineTimes times;
  const uint64_t sleepsAtStart = processSleeps();
  for (auto _ : state) ws.run(times);
  state.SetItemsProcessed(state.iterations() * kPipelineBatch);
  reportLatency(state, times.micros);
  reportSleeps(state, processSleeps() - sleepsAtStart);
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
void runBarePipeline(BeastEcho& e, const std::string& msg, PipelineTimes& times) {
  beast::flat_buffer buf;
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

void BM_BeastPipelinedEcho(benchmark::State& state) {
  BeastEcho e;
  std::string msg(kHeaderSize + static_cast<size_t>(state.range(0)), 'x');
  PipelineTimes times;
  const uint64_t sleepsAtStart = processSleeps();
  for (auto _ : state) runBarePipeline(e, msg, times);
  state.SetItemsProcessed(state.iterations() * kPipelineBatch);
  reportLatency(state, times.micros);
  reportSleeps(state, processSleeps() - sleepsAtStart);
}
BENCHMARK(BM_BeastPipelinedEcho)->Arg(64)->Arg(1024)->UseRealTime();

// The transport's pipelined echo as a share of the bare Beast pair's: each
// iteration runs one batch through each, so that both see the same load on
// the machine. tput_ratio is the transport's messages per second over the
// bare pair's (higher is better, goal tput_goal), p99_ratio the transport's
// 99th percentile round trip over the bare pair's (lower is better, goal
// p99_goal). ws_sleeps_per_msg and bare_sleeps_per_msg count the times a
// thread of the process (client, service and the sending thread alike) went
// to sleep per message echoed: the hand-offs between threads that each
// message costs, next to the bare pair's, whose two threads only wait for
// the network (each side's count also holds the other side's threads going
// idle once its batch is done).
void BM_WsPipelinedEchoVsBare(benchmark::State& state) {
  const size_t payload = static_cast<size_t>(state.range(0));
  WsPipeline ws(payload);
  BeastEcho bare;
  const std::string bareMsg(kHeaderSize + payload, 'x');
  PipelineTimes wsTimes, bareTimes;
  Clock::duration wsTime{}, bareTime{};
  uint64_t wsSleeps = 0, bareSleeps = 0;
  for (auto _ : state) {
    const uint64_t sleepsAtStart = processSleeps();
    const auto start = Clock::now();
    runBarePipeline(bare, bareMsg, bareTimes);
    const auto bareDone = Clock::now();
    const uint64_t sleepsAtBareDone = processSleeps();
    const auto wsStart = Clock::now();
    ws.run(wsTimes);
    wsTime += Clock::now() - wsStart;
    bareTime += bareDone - start;
    wsSleeps += processSleeps() - sleepsAtBareDone;
    bareSleeps += sleepsAtBareDone - sleepsAtStart;
  }
  const double messages = static_cast<double>(state.iterations()) * kPipelineBatch;
  const double wsRate = messages / std::chrono::duration<double>(wsTime).count();
  const double bareRate = messages / std::chrono::duration<double>(bareTime).count();
  const double wsP99 = percentile(wsTimes.micros, 99);
  const double bareP99 = percentile(bareTimes.micros, 99);
  state.SetItemsProcessed(state.iterations() * kPipelineBatch);
  state.counters["ws_msgs_per_s"] = wsRate;
  state.counters["bare_msgs_per_s"] = bareRate;
  state.counters["tput_ratio"] = wsRate / bareRate;
  state.counters["ws_p99_us"] = wsP99;
  state.counters["bare_p99_us"] = bareP99;
  state.counters["p99_ratio"] = wsP99 / bareP99;
  state.counters["tput_goal"] = 0.6;
  state.counters["p99_goal"] = 2.0;
  state.counters["ws_sleeps_per_msg"] = static_cast<double>(wsSleeps) / messages;
  state.counters["bare_sleeps_per_msg"] = static_cast<double>(bareSleeps) / messages;
}
BENCHMARK(BM_WsPipelinedEchoVsBare)->Arg(64)->Arg(1024)->UseRealTime();

}  // namespace
