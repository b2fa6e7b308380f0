// The key manager's share of encrypted group messages among three members,
// without clients, sockets or the service: per message the sender's key
// manager seals it (clear part, epoch sender chain, signature) and the two
// other members' key managers open it. The baseline passes the same message
// through the same calls for a group without keys, so it is the key
// manager's pass-through and not the plain group path. Counter
// "encrypted_vs_plain" is the encrypted rate over that baseline's rate;
// encrypted_groups_e2e_bench.cpp measures the whole path among real clients
// against plain group messages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "pkg/frame/records_account.h"
#include "sdk/client/keys/keys_answer_for_test.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {
namespace {

using keystest::answer;
using keystest::LastRequest;

constexpr size_t kBatch = 500;
constexpr size_t kBody = 256;

struct Members {
  Members() {
    for (const char* user : {"alice", "bob", "carol"}) {
      auto km = *DeviceKeyManager::create(user, "s", store, sender, clock, nullptr, KeysWiring{});
      km->start();
      km->handle(answer(sender->last.ReqID, {}, {user}));
      const frame::KeysRequest put = sender->last;
      km->handle(answer(put.ReqID, {put.Record.text}));
      records.push_back(put.Record.text);
      keys.push_back(km);
    }
    const char* users[] = {"alice", "bob", "carol"};
    for (size_t i = 0; i < keys.size(); ++i) {
      for (size_t j = 0; j < keys.size(); ++j) {
        if (i == j) continue;
        keys[i]->directory().refreshPeers({users[j]});
        keys[i]->handle(answer(sender->last.ReqID, {records[j]}));
      }
    }
    auto made = *keys[0]->groupEpochs().keyring().createGroupKeys("g-enc");
    const std::string text = encodeGroupKeys(made);
    store->put("bob/egroup.g-enc", text);
    store->put("carol/egroup.g-enc", text);
  }
  ~Members() {
    for (auto& k : keys) k->stop();
  }

  // Seconds for kBatch messages from alice opened by bob and carol.
  double batch(const std::string& group) {
    const std::vector<uint8_t> body(kBody, 'x');
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < kBatch; ++i) {
      frame::MessageHeader h;
      h.MessageID = "m-" + std::to_string(next++);
      h.SenderID = "alice";
      h.TargetID = group;
      auto sealed = *keys[0]->sealGroupMessage(h, body);
      for (size_t r = 1; r < keys.size(); ++r) {
        frame::MessageHeader in = h;
        if (in.E2E.empty()) {
          benchmark::DoNotOptimize(std::vector<uint8_t>(sealed));
          continue;
        }
        auto opened = keys[r]->groupEpochs().sealing().openGroup(in, sealed);
        if (!opened.err.ok() || opened.held) std::abort();
        benchmark::DoNotOptimize(opened.plain);
      }
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  concurrency::ManualClock clock;
  std::shared_ptr<MemoryKeyStore> store = std::make_shared<MemoryKeyStore>();
  std::shared_ptr<LastRequest> sender = std::make_shared<LastRequest>();
  std::vector<std::shared_ptr<DeviceKeyManager>> keys;
  std::vector<std::string> records;
  uint64_t next = 1;
};

void BM_EncryptedGroupAgainstPlain(benchmark::State& state) {
  Members m;
  double plain = 0, encrypted = 0;
  for (auto _ : state) {
    plain += m.batch("g-plain");
    encrypted += m.batch("g-enc");
  }
  const double n = static_cast<double>(state.iterations() * kBatch);
  state.counters["plain_per_s"] = n / plain;
  state.counters["encrypted_per_s"] = n / encrypted;
  state.counters["encrypted_vs_plain"] = plain / encrypted;
}
BENCHMARK(BM_EncryptedGroupAgainstPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kandro::client
