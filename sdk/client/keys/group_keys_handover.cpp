// Encrypted groups' keys in the history hand-over and in the key backup: the
// entries that describe every group with stored keys, and storing the group
// entries that a linked device or a restored backup brings. Taking entries
// only adds: no held card key or epoch is ever replaced.
#include <algorithm>
#include <map>

#include "sdk/client/keys/epoch_packets.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

e2ee::HistoryEntry groupEntry(const std::string& group, const e2ee::Bytes& card) {
  e2ee::HistoryEntry e;
  e.Group = group;
  e.Card = card;
  return e;
}

}  // namespace

std::vector<e2ee::HistoryEntry> EpochPackets::groupEntries() {
  auto ring = keyring_.hold();
  std::vector<e2ee::HistoryEntry> out;
  for (const auto& id : ring.names()) {
    const GroupKeys* keys = ring.group(id);
    if (keys == nullptr) continue;
    if (keys->Epochs.empty()) {
      out.push_back(groupEntry(id, keys->Card));
      continue;
    }
    std::vector<e2ee::EpochKey> epochs = keys->Epochs;
    std::stable_sort(epochs.begin(), epochs.end(),
                     [](const e2ee::EpochKey& a, const e2ee::EpochKey& b) { return a.Newer(b); });
    for (auto& epoch : epochs) {
      e2ee::HistoryEntry e = groupEntry(id, keys->Card);
      e.Epoch = std::move(epoch);
      out.push_back(std::move(e));
    }
  }
  return out;
}

std::vector<std::string> EpochPackets::adoptGroupEntries(
    GroupKeyring::Held& ring, const std::vector<e2ee::HistoryEntry>& entries) {
  struct Noted {
    e2ee::Bytes card;  // of the group's first valid entry
    std::vector<e2ee::EpochKey> epochs;
  };
  std::vector<std::string> order;
  std::map<std::string, Noted> noted;
  for (const auto& e : entries) {
    if (e.Group.empty() || !e.Valid()) continue;
    auto [it, fresh] = noted.try_emplace(e.Group);
    if (fresh) {
      order.push_back(e.Group);
      it->second.card = e.Card;
    }
    if (e.Epoch) it->second.epochs.push_back(*e.Epoch);
  }

  std::vector<std::string> stored;
  const int64_t nowMs = clock_.unixNanos() / 1'000'000;
  for (const auto& id : order) {
    Noted& n = noted[id];
    const GroupKeys* held = ring.group(id);
    GroupKeys keys;
    if (held) {
      keys = *held;
    } else {
      keys.Card = std::move(n.card);
    }
    const bool added = keys.add(n.epochs, nowMs);
    if (held && !added) continue;
    // The cached record changes only once the store holds the new one.
    if (!ring.save(id, std::move(keys)).ok()) {
      debug("e2ee: handed group keys not stored", {log::str("group", id)});
      continue;
    }
    // Keys held here make the group encrypted for good, whatever was noted
    // about it before they came.
    ring.noteEncrypted(id);
    stored.push_back(id);
  }
  return stored;
}

void EpochPackets::groupKeysAdopted(const std::vector<std::string>& groups, KeysActions& a) {
  if (groups.empty()) return;
  // Once for all groups: held group messages are opened again, then the
  // held group sends go out.
  if (wiring_.onGroupKeys) a.calls.push_back(wiring_.onGroupKeys);
  if (!wiring_.onGroupKeysChanged) return;
  for (const auto& g : groups) {
    a.calls.push_back([hook = wiring_.onGroupKeysChanged, g] { hook(g); });
  }
}

void EpochPackets::take(std::vector<KeysActions::GroupKeys> work) {
  if (work.empty()) return;
  KeysActions a;
  {
    auto ring = keyring_.hold();
    for (auto& w : work) {
      if (w.packet) {
        takeEpochAt(ring, w.packet->header, w.packet->body, w.packet->at, a);
      } else {
        groupKeysAdopted(adoptGroupEntries(ring, w.entries), a);
      }
    }
  }
  directory_.carryOut(std::move(a));
}

}  // namespace kandro::client
