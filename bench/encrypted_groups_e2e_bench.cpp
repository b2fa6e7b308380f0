// Group messages among three real clients on the loopback service (TLS
// WebSockets, each client with groups and a key manager): per iteration
// alice sends a batch of 256-byte messages to a plain group, then the same
// batch to an encrypted group with the same members, and each batch is timed
// until bob and carol both have every message, the encrypted ones opened.
// The whole path is measured: send path, service fan-out, the receive path
// and, for the encrypted group, sealing on alice's side and opening on the
// members' sides. Counter "encrypted_vs_plain" is the encrypted rate over the
// plain rate. encrypted_groups_bench.cpp isolates the key manager's share.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/sendpath/outbox.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr size_t kBatch = 200;
constexpr size_t kBody = 256;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "encrypted_groups_e2e_bench: %s\n", why.c_str());
  std::abort();
}

template <typename Done>
void waitUntil(Done done, const char* what) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) fail(std::string("timed out: ") + what);
    std::this_thread::sleep_for(10ms);
  }
}

// The ordinary messages one member got, counted per group. A message of the
// encrypted group counts only opened (sealed on the wire, the body back to
// its full length); anything else aborts the run.
//
// Thread-safety: the counts are guarded by `mu`; the client's group
// callback queue adds, the benchmark loop waits.
struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::map<std::string, size_t> counts;
  std::string encryptedGroup;  // set before any message of it is sent

  void add(const GroupMessage& m) {
    if (!m.Header.Kind.empty()) return;
    std::lock_guard lk(mu);
    const bool sealed = !m.Header.E2E.empty();
    if (sealed != (m.Header.TargetID == encryptedGroup) || m.Body.size() != kBody) {
      fail("message " + m.Header.MessageID + " of " + m.Header.TargetID + " arrived wrong");
    }
    ++counts[m.Header.TargetID];
    cv.notify_all();
  }
  size_t countOf(const std::string& group) {
    std::lock_guard lk(mu);
    return counts[group];
  }
  void waitFor(const std::string& group, size_t n) {
    std::unique_lock lk(mu);
    if (!cv.wait_for(lk, 60s, [&] { return counts[group] >= n; })) fail("messages missing");
  }
};

struct Members {
  Members() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"e2ee", "groups", "e2ee_group"};
    service = std::make_unique<testing::TestService>(o);
    alice = connect("tok-a", "alice", inboxA);
    bob = connect("tok-b", "bob", inboxB);
    carol = connect("tok-c", "carol", inboxC);
    for (const auto& c : {alice, bob, carol}) {
      waitUntil([&] { return c->keys().deviceKeys()->directory().state() == kStateReady; },
                "key manager ready");
    }
    if (!alice->groups().EncryptedGroupsSupported()) fail("no encrypted groups");

    auto made = alice->groups().CreateGroup("group", "plain", "", {"bob", "carol"});
    if (!made.err.ok()) fail("create: " + made.err.message());
    plain = made.value;
    auto sealed = alice->groups().CreateEncryptedGroup("sealed", "", {"bob", "carol"});
    if (!sealed.err.ok()) fail("create encrypted: " + sealed.err.message());
    encrypted = sealed.value.RoomID;
    for (Inbox* in : {&inboxA, &inboxB, &inboxC}) {
      std::lock_guard lk(in->mu);
      in->encryptedGroup = encrypted;
    }
    waitUntil(
        [&] {
          return bob->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(encrypted) &&
                 carol->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(encrypted);
        },
        "first epoch at the members");
    // The first messages wait for look-ups (the sender's record, whether a
    // group is sealed); the timed batches start after them.
    send(plain, 1);
    send(encrypted, 1);
  }
  ~Members() {
    for (const auto& c : {alice, bob, carol}) (void)c->Close();
  }

  std::shared_ptr<Client> connect(const std::string& token, const std::string& user, Inbox& in) {
    auto c = NewClient({WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                        WithLogger(std::make_shared<logger::SilentLogger>()), WithGroups()});
    if (!c.ok()) fail("client: " + c.error().message());
    auto client = *c;
    Status keys = client->keys().EnableE2EESession(user, "session-" + user,
                                                   std::make_shared<MemoryKeyStore>());
    if (!keys.ok()) fail("keys: " + keys.message());
    // Direct messages (the epoch packets among them) are read once a
    // listener exists.
    client->dispatch().AddOnMessage([](const ParsedMessage&) {});
    client->groups().OnGroupMessage([&in](const GroupMessage& m) { in.add(m); });
    std::promise<void> up;
    client->hooks().onConnect.set([&up] { up.set_value(); });
    if (!client->Connect().ok()) fail("connect " + user);
    if (up.get_future().wait_for(20s) != std::future_status::ready) fail("connect " + user);
    client->hooks().onConnect.set(nullptr);
    return client;
  }

  // Seconds until `n` messages from alice to `group` reached bob and carol.
  double send(const std::string& group, size_t n) {
    const size_t wantB = inboxB.countOf(group) + n, wantC = inboxC.countOf(group) + n;
    const std::string text(kBody, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < n; ++i) {
      auto sent = alice->groups().SendGroupMessage(group, text);
      // A full outbox empties as receipts come back: the send waits for room.
      while (!sent.ok() && errors::is(sent.error(), ErrOutboxFull)) {
        std::this_thread::sleep_for(200us);
        sent = alice->groups().SendGroupMessage(group, text);
      }
      if (!sent.ok()) fail("send: " + sent.error().message());
    }
    inboxB.waitFor(group, wantB);
    inboxC.waitFor(group, wantC);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::unique_ptr<testing::TestService> service;
  // Declared before the clients: a message may still be delivered until
  // they are closed.
  Inbox inboxA, inboxB, inboxC;
  std::shared_ptr<Client> alice, bob, carol;
  std::string plain, encrypted;
};

void BM_EncryptedGroupEndToEndAgainstPlain(benchmark::State& state) {
  Members m;
  double plain = 0, encrypted = 0;
  for (auto _ : state) {
    plain += m.send(m.plain, kBatch);
    encrypted += m.send(m.encrypted, kBatch);
  }
  const double n = static_cast<double>(state.iterations() * kBatch);
  state.counters["plain_per_s"] = n / plain;
  state.counters["encrypted_per_s"] = n / encrypted;
  state.counters["encrypted_vs_plain"] = plain / encrypted;
}
BENCHMARK(BM_EncryptedGroupEndToEndAgainstPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kandro::client
