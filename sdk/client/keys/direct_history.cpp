// History hand-over between own devices: every sender key this device knows
// and the encrypted groups' keys, sealed to a newly linked device in numbered
// parts, and on the receiving side the parts taken one by one into the chats'
// received keys and the group key records, releasing the held messages those
// keys open.
#include <iterator>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/direct_sealing.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

e2ee::HistoryEntry entryOf(const std::string& chat, const std::string& user,
                           const e2ee::Bytes& device, const e2ee::SenderKey& key) {
  e2ee::HistoryEntry e;
  e.Chat = chat;
  e.User = user;
  e.Device = device;
  e.KeyID = key.KeyID;
  e.Chain = key.First;  // the earliest point held: every later key follows from it
  return e;
}

}  // namespace

Result<std::vector<e2ee::HistoryEntry>> DirectSealing::historyEntries(
    std::vector<e2ee::HistoryEntry> groups) {
  KeysQueue::Turn turn(queue_);
  auto names = chatNames();
  if (!names.ok()) return names.error();
  std::vector<e2ee::HistoryEntry> out;
  for (const auto& c : *names) {
    auto keys = chat(c);
    if (!keys.ok()) {
      debug("e2ee: chat keys not read for the history", {log::str("chat", c)});
      continue;
    }
    const ChatKeys& k = **keys;
    if (k.Own) out.push_back(entryOf(c, user_, device_.id, k.Own->Key));
    for (const auto& p : k.Past) {
      if (!p.KeyID.empty()) out.push_back(entryOf(c, user_, device_.id, p));
    }
    for (const auto& [name, key] : k.Received) {
      auto parts = splitKeyName(name);
      if (!parts) continue;
      out.push_back(entryOf(c, parts->user, parts->device, key));
    }
  }
  out.insert(out.end(), std::make_move_iterator(groups.begin()),
             std::make_move_iterator(groups.end()));
  return out;
}

void DirectSealing::handOver(const e2ee::Bytes& device, const e2ee::Bytes& kem,
                             std::vector<e2ee::HistoryEntry> groups, KeysActions& a) {
  auto entries = historyEntries(std::move(groups));
  if (!entries.ok()) {
    debug("e2ee: history not sealed", {log::err(entries.error())});
    return;
  }
  auto packets = e2ee::SealHistory(user_, device_.id, device_.sig, device, kem, *entries);
  if (!packets.ok()) {
    debug("e2ee: history not sealed", {log::err(packets.error())});
    return;
  }
  for (const auto& p : *packets) {
    a.sends.push_back(E2EESend{user_, "e2e_hist", bytesCopy(e2ee::toJsonText(p))});
  }
  debug("e2ee: history handed over", {log::uinteger("packets", packets->size())});
}

void DirectSealing::takeHistory(const frame::MessageHeader& header, std::span<const uint8_t> body,
                                KeysActions& a) {
  if (header.SenderID != user_) return;
  auto packet =
      e2ee::fromJsonText<e2ee::HistoryPacket>(textOf(body), kandro::json::kLargeDocumentLimits);
  if (!packet.ok() || packet->To != device_.id) return;
  const auto device = directory_.deviceOrWait(header, body, packet->Device, HeldKind::Packet,
                                              "e2ee: history waits for the sender's record", a);
  if (!device) return;
  auto entries = packet->Open(user_, device->Sig, device_.id, device_.kem);
  if (!entries.ok()) {
    debug("e2ee: history packet refused", {log::err(entries.error())});
    return;
  }
  releaseHeld(adoptEntries(*entries), a);
  a.groupKeys.push_back({*entries, std::nullopt});
  debug("e2ee: history taken",
        {log::uinteger("n", packet->N), log::uinteger("keys", entries->size()),
         log::boolean("last", packet->Last)});
}

void DirectSealing::adopt(const std::vector<e2ee::HistoryEntry>& entries, KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  releaseHeld(adoptEntries(entries), a);
}

std::set<std::string> DirectSealing::adoptEntries(const std::vector<e2ee::HistoryEntry>& entries) {
  std::set<std::string> adopted;
  std::set<std::string> changed;
  for (const auto& e : entries) {
    if (!e.Group.empty()) continue;  // adoptGroupEntries takes these
    auto keys = chat(e.Chat);
    if (!keys.ok()) continue;
    ChatKeys& k = **keys;
    const std::string name = keyName(e.User, e.Device, e.KeyID);
    if (auto it = k.Received.find(name); it != k.Received.end()) {
      // Only a key that reaches further back is taken; the point reached
      // so far stays.
      if (it->second.First.Iter <= e.Chain.Iter) continue;
      it->second.First = e.Chain;
    } else {
      e2ee::SenderKey key;
      key.KeyID = e.KeyID;
      key.First = e.Chain;
      key.Next = e.Chain;
      k.Received.emplace(name, std::move(key));
    }
    adopted.insert(name);
    changed.insert(e.Chat);
  }
  for (const auto& c : changed) {
    auto keys = chat(c);
    if (!keys.ok()) continue;
    // Keys that cannot be stored stay in memory and still open messages.
    if (!saveChat(c, **keys).ok()) debug("e2ee: handed keys not stored", {log::str("chat", c)});
  }
  return adopted;
}

}  // namespace kandro::client
