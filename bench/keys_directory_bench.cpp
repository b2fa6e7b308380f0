// Handling one "peers" answer of 200 signed directory records (decoding,
// signature check, rollback check, storing every peer) against decoding the
// answer's JSON alone.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/kem_key.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {
namespace {

class NullSender final : public KeysSender {
 public:
  std::string newKeysRequestId() override { return "k" + std::to_string(++seq_); }
  Status sendKeysRequestAs(const frame::KeysRequest&) override { return okStatus(); }
  std::string lastId() const { return "k" + std::to_string(seq_.load()); }

 private:
  std::atomic<uint64_t> seq_{0};
};

struct Fixture {
  std::vector<std::string> users;
  std::string answerText;  // req_id left for the handler to fill
  std::string identity;    // a stored identity, so that making a manager is cheap

  Fixture() {
    const e2ee::Bytes kem = (*e2ee::NewKEMKey()).Public();
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (int i = 0; i < 200; ++i) {
      users.push_back("user" + std::to_string(i));
      auto key = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, static_cast<uint8_t>(i)));
      e2ee::Record r;
      r.User = users.back();
      r.Epoch = 1;
      r.Version = 1;
      for (uint8_t d = 0; d < 2; ++d) {
        e2ee::Device dev;
        dev.ID = e2ee::Bytes(std::vector<uint8_t>(8, static_cast<uint8_t>(d + 1)));
        dev.KEM = kem;
        dev.Sig = key.Public();
        dev.Created = 1700000000000;
        r.Devices.push_back(dev);
      }
      if (!r.Sign(key).ok()) std::abort();
      records.push_back(r);
    }
    answerText =
        nlohmann::ordered_json{{"op", "result"}, {"req_id", "k1"}, {"records", records}}.dump();
    MemoryKeyStore store;
    if (!loadOrMakeIdentity("alice", "bench", store, concurrency::Clock::system()).ok()) {
      std::abort();
    }
    identity = store.text("alice/identity");
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void BM_HandlePeersAnswer(benchmark::State& state) {
  const Fixture& f = fixture();
  auto sender = std::make_shared<NullSender>();
  for (auto _ : state) {
    state.PauseTiming();
    auto store = std::make_shared<MemoryKeyStore>();
    store->put("alice/identity", f.identity);
    auto km = *DeviceKeyManager::create("alice", "bench", store, sender,
                                        concurrency::Clock::system(), nullptr, {});
    km->directory().refreshPeers(f.users);  // one batch: the request this answer belongs to
    const std::string id = sender->lastId();
    state.ResumeTiming();
    auto decoded = frame::decodeJson<frame::KeysResponse>(f.answerText);
    decoded->ReqID = id;
    km->handle(*decoded);
    state.PauseTiming();
    km->stop();
    km.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_HandlePeersAnswer)->Unit(benchmark::kMillisecond);

void BM_DecodePeersAnswerOnly(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto decoded = frame::decodeJson<frame::KeysResponse>(f.answerText);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodePeersAnswerOnly)->Unit(benchmark::kMillisecond);

void BM_DecodePeersAnswerAndRecords(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    auto decoded = frame::decodeJson<frame::KeysResponse>(f.answerText);
    for (const auto& r : decoded->Records) {
      auto rec = nlohmann::json::parse(r.text).get<e2ee::Record>();
      benchmark::DoNotOptimize(rec);
    }
  }
}
BENCHMARK(BM_DecodePeersAnswerAndRecords)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::client
