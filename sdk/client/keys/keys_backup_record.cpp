// The key backup record: the codeword's values, merging entries and cutting
// the group keys down to the size limit.
#include <algorithm>
#include <mutex>
#include <set>
#include <thread>

#include "pkg/e2ee/codeword.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/keys_backup.h"

namespace kandro::client {

namespace {

// One derivation fills 64 MiB: they run one at a time across the process.
std::mutex derivationMu;

void wipeText(std::string& s) {
  e2ee::wipe({reinterpret_cast<uint8_t*>(s.data()), s.size()});
  s.clear();
}

std::string chatIdentity(const e2ee::HistoryEntry& e) {
  return e.Chat + '\n' + e.User + '\n' + e.Device.String() + '\n' + e.KeyID.String();
}

}  // namespace

Result<e2ee::BackupSecret> BackupValues(std::string_view codeword, std::string_view user) {
  std::string words(codeword);
  const std::string who(user);
  Result<e2ee::BackupSecret> out = e2ee::ErrMalformed;
  {
    std::lock_guard lk(derivationMu);
    std::thread worker([&] {
      auto key = e2ee::codewordKDF(e2ee::labels::kBackup, words, who);
      if (!key.ok()) {
        out = key.error();
        return;
      }
      auto auth = e2ee::codewordKDF(e2ee::labels::kCodewordProof, words, who);
      if (!auth.ok()) {
        out = auth.error();
        return;
      }
      e2ee::BackupSecret s;
      s.Key = e2ee::Bytes(key->span());
      s.Auth = e2ee::Bytes(auth->span());
      out = std::move(s);
    });
    worker.join();
  }
  wipeText(words);
  return out;
}

void BackupEntries::add(const e2ee::HistoryEntry& e) {
  if (!e.Group.empty()) {
    groups_[e.Group].push_back(e);
    return;
  }
  const std::string id = chatIdentity(e);
  auto [it, fresh] = chatAt_.emplace(id, chats_.size());
  if (fresh) {
    chats_.push_back(e);
    return;
  }
  e2ee::HistoryEntry& kept = chats_[it->second];
  if (e.Chain.Iter < kept.Chain.Iter) kept.Chain = e.Chain;
}

std::vector<std::vector<e2ee::HistoryEntry>> backupGroupEntries(
    const std::map<std::string, std::vector<e2ee::HistoryEntry>>& groups) {
  std::vector<std::vector<e2ee::HistoryEntry>> out;
  for (const auto& [id, entries] : groups) {  // std::map: ascending byte order
    std::vector<e2ee::HistoryEntry> kept;
    std::set<std::string> seen;
    for (const auto& e : entries) {
      const std::string key = e.Epoch ? e.Epoch->KeyID.String() : std::string();
      if (seen.insert(key).second) kept.push_back(e);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const e2ee::HistoryEntry& a, const e2ee::HistoryEntry& b) {
                       if (!a.Epoch || !b.Epoch) return a.Epoch.has_value() && !b.Epoch;
                       return a.Epoch->Newer(*b.Epoch);
                     });
    if (kept.size() > kBackupEpochsPerGroup) kept.resize(kBackupEpochsPerGroup);
    out.push_back(std::move(kept));
  }
  return out;
}

void fitBackupGroups(e2ee::Backup& record, std::vector<std::vector<e2ee::HistoryEntry>> groups) {
  const std::vector<e2ee::HistoryEntry> base = record.Entries;
  for (;;) {
    record.Entries = base;
    size_t left = 0;
    for (const auto& g : groups) {
      record.Entries.insert(record.Entries.end(), g.begin(), g.end());
      left += g.size();
    }
    std::string text = e2ee::backupJSON(record);
    const size_t length = text.size();
    wipeText(text);  // it holds the seed
    if (length <= e2ee::kBackupSizeLimit || left == 0) return;
    const size_t excess = length - e2ee::kBackupSizeLimit;
    const size_t per = e2ee::toJsonText(record.Entries.back()).size() + 1;
    const size_t n = excess / per + 1;
    for (size_t i = 0; i < n; ++i) {
      auto largest =
          std::max_element(groups.begin(), groups.end(),
                           [](const auto& a, const auto& b) { return a.size() < b.size(); });
      if (largest == groups.end() || largest->empty()) break;
      largest->pop_back();
    }
  }
}

}  // namespace kandro::client
