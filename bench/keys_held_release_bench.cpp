// Held direct messages let go by their key, without clients, sockets or the
// service: bob's key manager holds a batch of alice's sealed 1 KiB messages
// that came before the key packet that opens them; then the packet comes, and
// every held message is opened and delivered while it is taken. The
// baseline, in the same run, is a batch of alice's messages opened in place
// as they come, once bob has the key. Counter "release_vs_open" is the
// release rate over that baseline's rate; the "_per_cpu_s" counters count
// the calling thread's processor time only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_answer_for_test.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {
namespace {

using keystest::answer;
using keystest::LastRequest;

constexpr size_t kBatch = 256;
constexpr size_t kBody = 1024;

frame::Frame frameOf(const frame::MessageHeader& h, std::span<const uint8_t> body) {
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::own(*buildPayload(h, body));
  return f;
}

// alice and bob, each ready with the other's record; alice's key packets are
// kept, bob's deliveries counted. Everything runs on the calling thread.
struct Pair {
  Pair() {
    for (const char* user : {"alice", "bob"}) {
      KeysWiring w;
      w.helloSeen = [] { return true; };
      w.serverE2EE = [] { return true; };
      const bool isAlice = std::string(user) == "alice";
      w.sendPlain = [this, isAlice](const std::string& target, const std::string& kind,
                                    std::span<const uint8_t> body) {
        if (isAlice && target == "bob" && kind == "e2e_key") {
          packets.emplace_back(body.begin(), body.end());
        }
        return okStatus();
      };
      w.deliver = [this](std::vector<uint8_t> payload) {
        ++delivered;
        benchmark::DoNotOptimize(payload);
      };
      auto km = *DeviceKeyManager::create(user, "s", store, sender, clock, nullptr, std::move(w));
      km->start();
      km->handle(answer(sender->last.ReqID, {}, {user}));
      const frame::KeysRequest put = sender->last;
      km->handle(answer(put.ReqID, {put.Record.text}));
      records.push_back(put.Record.text);
      keys.push_back(km);
    }
    keys[0]->directory().refreshPeers({"bob"});
    keys[0]->handle(answer(sender->last.ReqID, {records[1]}));
    keys[1]->directory().refreshPeers({"alice"});
    keys[1]->handle(answer(sender->last.ReqID, {records[0]}));
  }
  ~Pair() {
    for (auto& k : keys) k->stop();
  }

  // kBatch messages from alice to bob, sealed.
  std::vector<frame::Frame> sealBatch() {
    const std::vector<uint8_t> body(kBody, 'x');
    std::vector<frame::Frame> out;
    for (size_t i = 0; i < kBatch; ++i) {
      frame::MessageHeader h;
      h.MessageID = "m-" + std::to_string(next++);
      h.SenderID = "alice";
      h.TargetID = "bob";
      h.Sequence = next;
      auto sealed = keys[0]->e2eeSeal(h, body);
      if (!sealed.ok() || sealed->held || h.E2E.empty()) std::abort();
      out.push_back(frameOf(h, sealed->body));
    }
    return out;
  }

  // Hands bob every key packet alice sent so far.
  void packetsToBob() {
    for (const auto& p : packets) {
      frame::MessageHeader h;
      h.MessageID = "p-" + std::to_string(next++);
      h.SenderID = "alice";
      h.TargetID = "bob";
      h.Kind = "e2e_key";
      frame::Frame f = frameOf(h, p);
      (void)keys[1]->e2eeIncoming(f);
    }
    packets.clear();
  }

  concurrency::ManualClock clock;
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  std::shared_ptr<LastRequest> sender = std::make_shared<LastRequest>();
  std::vector<std::shared_ptr<DeviceKeyManager>> keys;
  std::vector<std::string> records;
  std::vector<std::vector<uint8_t>> packets;
  size_t delivered = 0;
  uint64_t next = 1;
};

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The calling thread's processor time, which a loaded machine's other work
// does not add to (everything here runs on the calling thread).
double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_HeldMessagesReleasedByTheirKey(benchmark::State& state) {
  double release = 0, open = 0, releaseCpu = 0, openCpu = 0;
  for (auto _ : state) {
    // A fresh pair each time: bob must not know alice's key yet.
    Pair pair;
    auto held = pair.sealBatch();
    for (auto& f : held) {
      if (!pair.keys[1]->e2eeIncoming(f)) std::abort();
    }
    if (pair.delivered != 0 || pair.keys[1]->heldMessages().ids().size() != kBatch) std::abort();
    auto start = std::chrono::steady_clock::now();
    double cpu = threadSeconds();
    pair.packetsToBob();
    const double r = seconds(start);
    releaseCpu += threadSeconds() - cpu;
    if (pair.delivered != kBatch || !pair.keys[1]->heldMessages().ids().empty()) std::abort();

    auto direct = pair.sealBatch();
    pair.packetsToBob();  // none: bob has the key
    start = std::chrono::steady_clock::now();
    cpu = threadSeconds();
    // Opened in place: the frame comes back with the plain message.
    for (auto& f : direct) {
      if (pair.keys[1]->e2eeIncoming(f)) std::abort();
    }
    const double o = seconds(start);
    openCpu += threadSeconds() - cpu;
    if (pair.delivered != kBatch) std::abort();
    release += r;
    open += o;
    state.SetIterationTime(r + o);
  }
  const double n = static_cast<double>(state.iterations() * kBatch);
  state.counters["released_per_s"] = n / release;
  state.counters["opened_per_s"] = n / open;
  state.counters["release_vs_open"] = open / release;
  state.counters["released_per_cpu_s"] = n / releaseCpu;
  state.counters["opened_per_cpu_s"] = n / openCpu;
}
BENCHMARK(BM_HeldMessagesReleasedByTheirKey)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
}  // namespace kandro::client
