// The QUIC transport's bulk path and its set-up time, each next to a
// baseline measured in the same run:
// - 64 KiB frames through QuicTransport to the loopback service in direct
//   mode (records skip the service's routing; Sink counts them, Echo sends
//   them back), against 64 KiB writes on a bare TCP loopback pair;
// - a new transport until its session is ready (dial, handshake, stream,
//   preface, HELLO and AUTH answered by ROUTE), for QUIC and for WebSocket
//   over TLS against the same service.
#include <benchmark/benchmark.h>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "bench/support/loopback_client.h"
#include "bench/support/udp_link.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/quic_listener.h"
#include "testing/service/test_service.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace kandro;
using Direct = testing::QuicListener::Direct;

constexpr size_t kBulkPayload = 64 * 1024;
// Frames per iteration: 4 MiB, enough to keep the path busy between waits.
constexpr int kBulkBatch = 64;

// One transport's bulk run: the client sends kBulkBatch frames of 64 KiB per
// iteration and the iteration ends when the service took (Sink) or the client
// got back (Echo) every one of them.
void quicBulk(benchmark::State& state, Direct mode, const bench::UdpLink::Shape* shape = nullptr) {
  std::unique_ptr<bench::UdpLink> link;
  bench::LoopbackClient::Route route;
  if (shape != nullptr) {
    route = [&](const std::string& addr) {
      link = std::make_unique<bench::UdpLink>(addr, *shape);
      return link->addr();
    };
  }
  bench::LoopbackClient c("quic", bench::transportOf<transport::QuicTransport>(), route);
  auto* listener = dynamic_cast<testing::QuicListener*>(c.service->listener("quic"));
  if (listener == nullptr) std::abort();
  listener->setDirect(mode);
  const frame::Frame chunk = bench::makeFrame(frame::FrameData, 16, std::string(kBulkPayload, 'b'));
  const uint64_t record = 4 + frame::kHeaderSize + kBulkPayload;
  uint64_t sent = 0, failed = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    for (int i = 0; i < kBulkBatch; ++i) {
      if (!c.t->SendFrame(chunk).ok()) ++failed;
    }
    sent += kBulkBatch;
    if (mode == Direct::Echo) {
      c.waitFor(sent - failed);
    } else if (listener->waitDirectBytes((sent - failed) * record, std::chrono::seconds(30)) <
               (sent - failed) * record) {
      state.SkipWithError("the service did not get every frame");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>((sent - failed) * kBulkPayload));
  state.counters["failed"] = static_cast<double>(failed);
  if (link) {
    // The share of the link's rate the frames' bytes got, and the packets
    // its queue had no room for.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["of_link"] =
        static_cast<double>((sent - failed) * kBulkPayload) / seconds / shape->bytesPerSecond;
    state.counters["dropped"] = static_cast<double>(link->dropped());
  }
  listener->setDirect(Direct::Off);
}

void BM_QuicBulk64KiBSink(benchmark::State& state) { quicBulk(state, Direct::Sink); }
BENCHMARK(BM_QuicBulk64KiBSink)->UseRealTime()->MinTime(2);

void BM_QuicBulk64KiBEcho(benchmark::State& state) { quicBulk(state, Direct::Echo); }
BENCHMARK(BM_QuicBulk64KiBEcho)->UseRealTime()->MinTime(2);

// The same frames to the sink over a relay that behaves like a 100 Mbit/s
// uplink with a 20 ms round trip and a queue of 96 KiB (under half of what
// the path holds in flight): the figure is the share of the link's rate the
// transfer gets, which a sender that leaves in bursts loses to the queue.
void BM_QuicBulk64KiBSinkOverLink(benchmark::State& state) {
  const bench::UdpLink::Shape shape{12.5e6, std::chrono::milliseconds(10), 96 * 1024};
  quicBulk(state, Direct::Sink, &shape);
}
BENCHMARK(BM_QuicBulk64KiBSinkOverLink)->UseRealTime()->MinTime(4);

// The floor: one thread writes 64 KiB blocks on a loopback TCP connection,
// another reads them.
void BM_BareTcpBulk64KiB(benchmark::State& state) {
  asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  tcp::socket client(io), server(io);
  client.connect(acceptor.local_endpoint());
  acceptor.accept(server);
  std::atomic<uint64_t> received{0};
  std::thread reader([&] {
    std::vector<uint8_t> buf(kBulkPayload);
    boost::system::error_code ec;
    for (;;) {
      const size_t n = server.read_some(asio::buffer(buf), ec);
      if (ec) return;
      received.fetch_add(n, std::memory_order_release);
    }
  });
  const std::vector<uint8_t> block(kBulkPayload, 'b');
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBulkBatch; ++i) asio::write(client, asio::buffer(block));
    sent += kBulkBatch * kBulkPayload;
    while (received.load(std::memory_order_acquire) < sent) std::this_thread::yield();
  }
  state.SetBytesProcessed(static_cast<int64_t>(sent));
  client.shutdown(tcp::socket::shutdown_both);
  reader.join();
}
BENCHMARK(BM_BareTcpBulk64KiB)->UseRealTime()->MinTime(2);

// A new transport of `make` against `service` until ROUTE came back, then
// closed; the close is not timed.
void connectToReady(benchmark::State& state, const std::string& mode,
                    const bench::LoopbackClient::MakeTransport& make) {
  testing::ServiceOptions o;
  o.tokens = {{"tok", "alice"}};
  testing::TestService service(o);
  transport::Options opts;
  opts.Addr = service.addrFor(mode);
  opts.Token = "tok";
  opts.Insecure = true;
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto t = make(opts);
    auto routed = std::make_shared<std::promise<void>>();
    auto once = std::make_shared<std::atomic<bool>>(false);
    t->OnFrame([routed, once](frame::FramePtr f) {
      if (f->Type == frame::FrameRoute && !once->exchange(true)) routed->set_value();
    });
    if (Status st = t->Connect(); !st.ok()) {
      state.SkipWithError(("connect failed: " + st.message()).c_str());
      break;
    }
    if (auto* w = transport::capability<transport::ConnectWaiter>(t.get())) {
      if (!w->WaitConnected(concurrency::Context::background()).ok()) {
        state.SkipWithError("no connection");
        break;
      }
    }
    (void)t->SendFrame(bench::makeFrame(frame::FrameHello, 1, R"({"version":1})"));
    (void)t->SendFrame(bench::makeFrame(frame::FrameAuth, 1, R"({"token":"tok"})"));
    if (routed->get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      state.SkipWithError("no ROUTE");
      break;
    }
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);
    micros.push_back(elapsed * 1e6);
    (void)t->Close();
  }
  bench::reportLatency(state, micros);
}

void BM_QuicConnectToReady(benchmark::State& state) {
  connectToReady(state, "quic", bench::transportOf<transport::QuicTransport>());
}
BENCHMARK(BM_QuicConnectToReady)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WsConnectToReady(benchmark::State& state) {
  connectToReady(state, "ws", bench::transportOf<transport::WsTransport>());
}
BENCHMARK(BM_WsConnectToReady)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
