// Frames through the client's send path (its priority queues and send loop)
// over a real transport to the loopback service and back: the round trip of a
// 1 KiB message queued behind a burst of 64 KiB file chunks, and the
// throughput of 1 KiB messages, on the WebSocket and QUIC transports. The
// transports' own figures (bench/ws_transport_bench) are the floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/loopback_client.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/sendpath/send_path.h"
#include "sdk/transport/quic/quic_transport.h"
#include "sdk/transport/ws/ws_transport.h"

namespace {

using namespace kandro;
using Clock = std::chrono::steady_clock;
using bench::LoopbackClient;
using bench::transportOf;

constexpr int kBurst = 32;
constexpr size_t kChunk = 65536;

// A send path over the loopback client's transport, its loop on a thread of
// its own.
struct Rig {
  explicit Rig(LoopbackClient& c)
      : path(client::SendPathEnv{std::make_shared<logger::SilentLogger>(),
                                 concurrency::Clock::system(), [](const std::string&) {},
                                 [](bool) {}, nullptr, nullptr}) {
    path.attach(*c.t);
    loop = std::thread([this] { path.runSendLoop(); });
  }
  ~Rig() {
    path.stop();
    loop.join();
  }
  client::SendPath path;
  std::thread loop;
};

frame::FramePtr copyOf(const frame::Frame& f, uint8_t priority) {
  frame::FramePtr c = frame::GetFrame();
  c->Type = f.Type;
  c->SetPriority(priority);
  c->StreamID = f.StreamID;
  c->Payload = frame::PayloadBytes::copyOf(f.Payload.text());
  return c;
}

// Queues until the queue has room: the benchmark outruns the loop.
template <typename Queue>
void queueWhenRoom(Queue queue) {
  while (!queue().ok()) std::this_thread::yield();
}

// Each iteration queues a burst of chunks, then the message under test (its
// round trip is the figure), then a message of the chunks' priority, which is
// back once the burst has gone.
void messageBehindBulk(benchmark::State& state, LoopbackClient& c) {
  Rig rig(c);
  const frame::Frame chunk = bench::makeFrame(
      frame::FrameFileUploadChunk, 16,
      R"({"file_id":"bench","index":0})" + std::string("\x1e") + std::string(kChunk, 'c'));
  std::vector<double> micros;
  uint64_t received = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBurst; ++i) {
      queueWhenRoom([&] { return rig.path.sendPrioritized(copyOf(chunk, 16)); });
    }
    const auto start = Clock::now();
    queueWhenRoom([&] { return rig.path.queueMessage(copyOf(c.message, 4), "m"); });
    c.waitFor(++received);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    queueWhenRoom([&] { return rig.path.sendPrioritized(copyOf(c.message, 16)); });
    c.waitFor(++received);
  }
  state.SetItemsProcessed(state.iterations());
  bench::reportLatency(state, micros);
}

// 1 KiB messages through the outbox's queue in batches of 500, counted when
// all have come back.
void messageThroughput(benchmark::State& state, LoopbackClient& c) {
  Rig rig(c);
  const int batch = 500;
  uint64_t sent = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) {
      queueWhenRoom([&] { return rig.path.queueMessage(copyOf(c.message, 4), "m"); });
    }
    sent += batch;
    c.waitFor(sent);
  }
  state.SetItemsProcessed(state.iterations() * batch);
}

// One figure (`measure`) on a fresh client of the transport of `mode`.
void BM_SendPath(benchmark::State& state, const char* mode, LoopbackClient::MakeTransport make,
                 void (*measure)(benchmark::State&, LoopbackClient&)) {
  LoopbackClient c(mode, make);
  measure(state, c);
}
BENCHMARK_CAPTURE(BM_SendPath, ws_message_behind_bulk, "ws", transportOf<transport::WsTransport>(),
                  messageBehindBulk)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SendPath, quic_message_behind_bulk, "quic",
                  transportOf<transport::QuicTransport>(), messageBehindBulk)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SendPath, ws_throughput, "ws", transportOf<transport::WsTransport>(),
                  messageThroughput)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_SendPath, quic_throughput, "quic", transportOf<transport::QuicTransport>(),
                  messageThroughput)
    ->UseRealTime();

}  // namespace
