// Cost of building one full key backup: merging the stored record's entries
// with the device's own, keeping each group's newest epochs, cutting the
// record to its 573,440-byte limit and sealing it, against encoding the same
// record as JSON alone. "x_backup" is the backup's time over the JSON time.
// A second benchmark gives the time of turning a codeword into its backup
// values (two Argon2id runs of 64 MiB) in milliseconds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/ms_per_call.h"
#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/sender_key.h"
#include "sdk/client/keys/keys_backup.h"

namespace {

using kandro::bench::msPerCall;
using namespace kandro;
using namespace kandro::client;

template <typename T>
T mustGet(Result<T> r) {
  if (!r.ok()) std::abort();
  return std::move(r).value();
}

// A stored record over the limit: 1,000 chat keys and 12 groups of 80 epochs,
// and the device's own entries, half of them already in the stored record.
struct Inputs {
  e2ee::Backup stored;
  std::vector<e2ee::HistoryEntry> own;
  e2ee::Bytes key = e2ee::Bytes(std::vector<uint8_t>(32, 7));

  Inputs() {
    const e2ee::SenderKey sk = mustGet(e2ee::NewSenderKey());
    stored.Version = 7;
    stored.Seed = e2ee::Bytes(std::vector<uint8_t>(32, 1));
    for (uint32_t i = 0; i < 1000; ++i) {
      e2ee::HistoryEntry e;
      e.Chat = "peer" + std::to_string(i % 100);
      e.User = e.Chat;
      e.Device = e2ee::Bytes(std::vector<uint8_t>(8, static_cast<uint8_t>(i)));
      e.KeyID = e2ee::Bytes(std::vector<uint8_t>(8, static_cast<uint8_t>(i >> 8)));
      e.Chain = e2ee::ChainAt(sk.First, i % 17);
      stored.Entries.push_back(e);
      if (i % 2 == 0) own.push_back(e);
    }
    for (int g = 0; g < 12; ++g) {
      for (uint64_t n = 0; n < 80; ++n) {
        e2ee::HistoryEntry e;
        e.Group = "g-" + std::string(300, static_cast<char>('a' + g));
        e.Card = e2ee::Bytes(std::vector<uint8_t>(32, 3));
        e2ee::EpochKey k;
        k.KeyID = e2ee::Bytes({0, 0, 0, 0, 0, static_cast<uint8_t>(g), 0, static_cast<uint8_t>(n)});
        k.Key = e2ee::Bytes(std::vector<uint8_t>(32, static_cast<uint8_t>(n)));
        k.Pos = e2ee::LogPos{1, n};
        e.Epoch = k;
        stored.Entries.push_back(e);
      }
    }
  }

  e2ee::Backup build() const {
    e2ee::Backup record;
    record.Version = stored.Version + 1;
    record.Seed = stored.Seed;
    BackupEntries entries;
    for (const auto& e : stored.Entries) entries.add(e);
    for (const auto& e : own) entries.add(e);
    record.Entries = std::move(entries.chats());
    fitBackupGroups(record, backupGroupEntries(entries.groups()));
    return record;
  }
};

void BM_BackupAgainstJson(benchmark::State& state) {
  const Inputs in;
  const e2ee::Backup record = in.build();
  const size_t length = e2ee::backupJSON(record).size();
  if (length > e2ee::kBackupSizeLimit || length < e2ee::kBackupSizeLimit * 9 / 10) std::abort();
  auto backup = [&] {
    auto sealed = mustGet(in.build().Seal("alice", in.key));
    benchmark::DoNotOptimize(sealed);
  };
  auto json = [&] {
    auto text = e2ee::backupJSON(record);
    benchmark::DoNotOptimize(text);
  };
  double jsonMs = 0, backupMs = 0;
  for (auto _ : state) {
    jsonMs = msPerCall(json);
    backupMs = msPerCall(backup);
  }
  state.counters["json_bytes"] = static_cast<double>(length);
  state.counters["ms_json"] = jsonMs;
  state.counters["ms_backup"] = backupMs;
  state.counters["x_backup"] = backupMs / jsonMs;
}
BENCHMARK(BM_BackupAgainstJson)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BackupValues(benchmark::State& state) {
  const std::string codeword = "abandon ability able about above absent absorb abstract";
  for (auto _ : state) {
    auto secret = BackupValues(codeword, "alice");
    if (!secret.ok()) std::abort();
    benchmark::DoNotOptimize(secret);
  }
}
BENCHMARK(BM_BackupValues)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
