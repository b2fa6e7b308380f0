// 1 KiB direct messages from alice to bob through the loopback service over
// TLS WebSockets: sealed by the key managers (key packets, padding, AES-GCM,
// opening on bob's side) against the same clients sending in the clear. The
// ratio of the two rates is the cost of sealing end to end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/sendpath/outbox.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr int kBatch = 200;

struct Pair {
  std::unique_ptr<testing::TestService> service;
  std::shared_ptr<Client> alice, bob;
  std::mutex mu;
  std::condition_variable cv;
  size_t received = 0;

  explicit Pair(bool sealed) {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
    alice = connect("tok-a", "alice", sealed);
    bob = connect("tok-b", "bob", sealed);
    bob->dispatch().AddOnMessage([this](const ParsedMessage& m) {
      if (!m.Header.Kind.empty()) return;
      std::lock_guard lk(mu);
      ++received;
      cv.notify_all();
    });
    if (sealed) {
      // Both sides ready and alice's first message decided, so that the runs
      // measure sealed traffic and not the first look-ups.
      while (alice->keys().E2EEState() != "ready" || bob->keys().E2EEState() != "ready") {
        std::this_thread::sleep_for(10ms);
      }
      bob->keys().RefreshPeerKeys({"alice"});
      while (bob->keys().PeerEncryption("alice") != "encrypted" ||
             alice->keys().PeerEncryption("bob") != "encrypted") {
        std::this_thread::sleep_for(10ms);
      }
    }
    run(1);
  }
  ~Pair() {
    (void)alice->Close();
    (void)bob->Close();
  }

  std::shared_ptr<Client> connect(const std::string& token, const std::string& user, bool sealed) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithLogger(std::make_shared<logger::SilentLogger>())});
    if (!c.ok()) std::abort();
    if (sealed && !(*c)->keys().EnableE2EE(user, std::make_shared<MemoryKeyStore>()).ok())
      std::abort();
    std::promise<void> up;
    (*c)->hooks().onConnect.set([&up] { up.set_value(); });
    if (!(*c)->Connect().ok()) std::abort();
    if (up.get_future().wait_for(20s) != std::future_status::ready) std::abort();
    (*c)->hooks().onConnect.set(nullptr);
    return *c;
  }

  // Sends `n` messages and waits until bob has them all.
  void run(int n) {
    size_t want;
    {
      std::lock_guard lk(mu);
      want = received + static_cast<size_t>(n);
    }
    const std::string text(1024, 'x');
    for (int i = 0; i < n; ++i) {
      Status s = alice->messages().SendTextMessage("bob", text);
      // A full outbox empties as receipts come back: the send waits for room.
      while (errors::is(s, ErrOutboxFull)) {
        std::this_thread::sleep_for(200us);
        s = alice->messages().SendTextMessage("bob", text);
      }
      if (!s.ok()) fail(s.message());
    }
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, 60s, [&] { return received >= want; })) fail("messages missing");
  }

  [[noreturn]] static void fail(const std::string& why) {
    std::fprintf(stderr, "e2ee_direct_bench: %s\n", why.c_str());
    std::abort();
  }
};

void runPair(benchmark::State& state, bool sealed) {
  Pair pair(sealed);
  for (auto _ : state) pair.run(kBatch);
  state.SetItemsProcessed(state.iterations() * kBatch);
  state.SetBytesProcessed(state.iterations() * kBatch * 1024);
}

void BM_DirectMessagesSealed(benchmark::State& state) { runPair(state, true); }
BENCHMARK(BM_DirectMessagesSealed)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DirectMessagesClear(benchmark::State& state) { runPair(state, false); }
BENCHMARK(BM_DirectMessagesClear)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kandro::client
