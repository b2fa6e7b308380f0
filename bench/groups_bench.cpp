// Group messages received by one member (split at 0x1E, echo and duplicate
// checks, delivery in order through the group callback queue) against
// direct messages of the same size received by the same client (parse,
// dedup, the message listeners), both in the same run. The client reads
// from a recording transport, so only the receive path is measured.
// Counter "group_vs_direct" is the group rate over the direct rate.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client {
namespace {

constexpr size_t kBatch = 2000;
constexpr size_t kBody = 256;

struct Member {
  Member() {
    auto c = newClientWith(
        {WithToken("tok"), WithGroups(), WithLogger(std::make_shared<logger::SilentLogger>()),
         [](Options& o) { o.AutoResync = false; }},
        [this](const transport::Options&) {
          auto t = std::make_unique<testsupport::RecordingTransport>();
          rec = t.get();
          return Result<std::unique_ptr<transport::Transport>>(std::move(t));
        });
    client = *c;
    client->Start();
    client->dispatch().AddOnMessage([this](const ParsedMessage&) { count(); });
    client->groups().OnGroupMessage([this](const GroupMessage&) { count(); });
  }
  ~Member() { (void)client->Close(); }

  void count() {
    std::lock_guard lk(mu);
    if (++received >= target) cv.notify_all();
  }
  // Delivers `kBatch` messages of `type` with fresh ids and waits for all.
  double receiveBatch(frame::FrameType type) {
    const std::string body(kBody, 'x');
    {
      std::lock_guard lk(mu);
      target = received + kBatch;
    }
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      const auto id = next++;
      std::string header = R"({"message_id":"m-)" + std::to_string(id) +
                           R"(","from":"bob","to":")" +
                           (type == frame::FrameData ? "alice" : "g-1") + R"(","sequence":)" +
                           std::to_string(id + 1) + "}";
      frame::FramePtr f = frame::GetFrame();
      f->Type = type;
      f->Payload = frame::PayloadBytes::copyOf(std::string_view(header + '\x1e' + body));
      rec->deliver(std::move(f));
    }
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return received >= target; });
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::shared_ptr<Client> client;
  testsupport::RecordingTransport* rec = nullptr;
  std::mutex mu;
  std::condition_variable cv;
  size_t received = 0, target = 0;
  uint64_t next = 1;
};

void BM_GroupReceiveAgainstDirect(benchmark::State& state) {
  Member m;
  double direct = 0, group = 0;
  for (auto _ : state) {
    direct += m.receiveBatch(frame::FrameData);
    group += m.receiveBatch(frame::FrameGroupMessage);
  }
  const double n = static_cast<double>(state.iterations() * kBatch);
  state.counters["direct_per_s"] = n / direct;
  state.counters["group_per_s"] = n / group;
  state.counters["group_vs_direct"] = direct / group;
}
BENCHMARK(BM_GroupReceiveAgainstDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kandro::client
