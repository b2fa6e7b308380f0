// Cost of handing 1,000 chat-key entries to another own device: sealing them
// for one device in parts and opening every part, against encoding the same
// entries as JSON in the same parts and decoding them again. Both run in the
// same benchmark; "x_sealed" is sealed time over plain time.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench/support/ms_per_call.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/signing_key.h"

namespace {

using kandro::bench::msPerCall;
using namespace kandro::e2ee;

constexpr size_t kEntries = 1000;

template <typename T>
T mustGet(kandro::Result<T> r) {
  if (!r.ok()) std::abort();
  return std::move(r).value();
}

std::vector<HistoryEntry> entries() {
  const SenderKey key = mustGet(NewSenderKey());
  std::vector<HistoryEntry> out;
  for (size_t i = 0; i < kEntries; ++i) {
    HistoryEntry e;
    e.Chat = "peer" + std::to_string(i % 50);
    e.User = e.Chat;
    e.Device = Bytes(std::vector<uint8_t>(8, static_cast<uint8_t>(i)));
    e.KeyID = Bytes(std::vector<uint8_t>(8, static_cast<uint8_t>(i >> 8)));
    e.Chain = ChainAt(key.First, static_cast<uint32_t>(i));
    out.push_back(std::move(e));
  }
  return out;
}

void BM_HandOver1000Entries(benchmark::State& state) {
  const auto list = entries();
  const SigningKey sig = mustGet(SigningKeyFromSeed(std::vector<uint8_t>(32, 3)));
  const KEMKey kem = mustGet(NewKEMKey());
  const Bytes kemPublic = kem.Public();
  const Bytes from(std::vector<uint8_t>(8, 1)), to(std::vector<uint8_t>(8, 2));

  auto sealed = [&] {
    auto parts = mustGet(SealHistory("alice", from, sig, to, kemPublic, list));
    size_t n = 0;
    for (const auto& p : parts) {
      auto wire = toJsonText(p);
      auto back = mustGet(fromJsonText<HistoryPacket>(wire));
      n += mustGet(back.Open("alice", sig.Public(), to, kem)).size();
    }
    if (n != kEntries) std::abort();
  };
  auto plain = [&] {
    size_t n = 0;
    for (size_t at = 0; at < list.size(); at += kMaxHistoryEntriesPerPart) {
      const size_t end = std::min(list.size(), at + kMaxHistoryEntriesPerPart);
      nlohmann::ordered_json part = nlohmann::ordered_json::array();
      for (size_t i = at; i < end; ++i) part.push_back(list[i]);
      const std::string wire = part.dump();
      n += nlohmann::json::parse(wire).get<std::vector<HistoryEntry>>().size();
    }
    if (n != kEntries) std::abort();
  };

  double plainMs = 0, sealedMs = 0;
  for (auto _ : state) {
    plainMs = msPerCall(plain);
    sealedMs = msPerCall(sealed);
  }
  state.counters["ms_plain"] = plainMs;
  state.counters["ms_sealed"] = sealedMs;
  state.counters["x_sealed"] = sealedMs / plainMs;
}
BENCHMARK(BM_HandOver1000Entries)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
