// Key packets and key requests: asking a sender for the key of a message that
// did not open, answering such requests with the own sender key, taking in
// the key packets that arrive (the key manager holds both until the other
// side's verified record is known).
#include <algorithm>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/key_packet.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/direct_sealing.h"

namespace kandro::client {

namespace log = kandro::logger;

void DirectSealing::requestKey(const std::string& user, const e2ee::Envelope& env, bool ready,
                               KeysActions& a) {
  if (!ready) return;
  const std::string name = keyName(user, env.Device, env.KeyID);
  if (auto it = asks_.find(name); it != asks_.end() && it->second <= env.Iter) return;
  asks_[name] = env.Iter;
  KeyRequest req;
  req.Device = device_.id;
  req.Want.push_back(KeyWant{env.Device, env.KeyID, env.Iter});
  a.sends.push_back(E2EESend{user, "e2e_keyreq", bytesCopy(encodeKeyRequest(req))});
  debug("e2ee: key asked for", {log::str("key", name), log::uinteger("iter", env.Iter)});
}

void DirectSealing::askForHeld(KeysActions& a) {
  KeysActions own;
  std::vector<std::string> users;
  const bool ready = directory_.readyToSeal();
  for (const auto& h : directory_.heldHeaders()) {
    auto env = e2ee::ParseEnvelope(h.E2E);
    if (!env.ok()) continue;
    requestKey(h.SenderID, *env, ready, own);
    const std::string& u = h.SenderID;
    if (u != user_ && std::find(users.begin(), users.end(), u) == users.end()) users.push_back(u);
  }
  directory_.markLost(user_, a);
  if (!users.empty()) directory_.askRecords(users, a);
  if (own.sends.empty()) return;
  // The requests go out from a background task, not from the caller's.
  directory_.inBackground(std::move(own), a);
}

void DirectSealing::takePacket(const frame::MessageHeader& header, std::span<const uint8_t> body,
                               KeysActions& a) {
  auto packet = e2ee::fromJsonText<e2ee::KeyPacket>(textOf(body));
  if (!packet.ok()) return;
  const std::string& sender = header.SenderID;
  std::string chatName;
  if (sender == user_) {
    chatName = packet->Chat;
  } else {
    if (packet->Chat != user_) return;
    chatName = sender;
  }
  const auto device = directory_.deviceOrWait(header, body, packet->Device, HeldKind::Packet,
                                              "e2ee: key packet waits for the sender's record", a);
  if (!device) return;
  auto chain = packet->Open(sender, device->Sig, user_, device_.id, device_.kem);
  if (!chain.ok()) {
    if (!errors::is(chain.error(), e2ee::ErrNoEntry)) {
      debug("e2ee: key packet refused", {log::str("from", sender), log::err(chain.error())});
    }
    return;
  }
  auto keys = chat(chatName);
  if (!keys.ok()) return;
  ChatKeys& k = **keys;
  const std::string name = keyName(sender, packet->Device, packet->KeyID);
  if (auto it = k.Received.find(name); it != k.Received.end()) {
    if (it->second.First.Iter <= chain->Iter) return;
    it->second.First = *chain;  // reaches further back; the point reached stays
  } else {
    e2ee::SenderKey key;
    key.KeyID = packet->KeyID;
    key.First = *chain;
    key.Next = *chain;
    k.Received.emplace(name, std::move(key));
  }
  if (!saveChat(chatName, k).ok()) return;
  a.backupDue = true;
  debug("e2ee: key received", {log::str("key", name), log::uinteger("iter", chain->Iter)});
  releaseHeld({name}, a);
}

void DirectSealing::answerRequest(const frame::MessageHeader& header, std::span<const uint8_t> body,
                                  KeysActions& a) {
  auto req = decodeKeyRequest(textOf(body));
  if (!req.ok() || req->V != 1 || req->Want.empty() || req->Want.size() > kMaxKeyWants) return;
  const std::string& asker = header.SenderID;
  const auto device = directory_.deviceOrWait(header, body, req->Device, HeldKind::Request,
                                              "e2ee: key request waits for the asker's record", a);
  if (!device) return;
  std::vector<e2ee::HistoryEntry> copies;
  for (const auto& want : req->Want) {
    if (want.Device != device_.id) {
      // Another own device may have a copy of a third own device's key from
      // this device; a peer asking for another device's key gets nothing.
      if (asker == user_) {
        if (auto copy = receivedCopy(req->Device, want)) copies.push_back(std::move(*copy));
      }
      continue;
    }
    const std::string answer = keyName(asker, req->Device, want.KeyID);
    if (directory_.answeredLately(answer)) {
      debug("e2ee: key request throttled", {log::str("for", answer)});
      continue;
    }
    // A peer gets keys of the chat with that peer only; another own device
    // gets this device's keys of any chat.
    std::vector<std::string> chats{asker};
    if (asker == user_) {
      auto names = chatNames();
      if (!names.ok()) {
        debug("e2ee: key request not answered, chat index unreadable", {log::err(names.error())});
        continue;
      }
      chats = std::move(*names);
    }
    const e2ee::SenderKey* key = nullptr;
    std::string chatName;
    for (const auto& c : chats) {
      auto keys = chat(c);
      if (!keys.ok()) continue;
      ChatKeys& k = **keys;
      if (k.Own && k.Own->Key.KeyID == want.KeyID) {
        key = &k.Own->Key;
      } else {
        for (const auto& p : k.Past) {
          if (p.KeyID == want.KeyID) {
            key = &p;
            break;
          }
        }
      }
      if (key) {
        chatName = c;
        break;
      }
    }
    if (!key || want.Iter < key->First.Iter || want.Iter > key->Next.Iter) {
      debug("e2ee: key request for a key this device cannot give",
            {log::str("for", answer), log::boolean("known", key != nullptr)});
      continue;
    }
    debug("e2ee: key request answered", {log::str("for", answer)});
    directory_.noteAnswered(answer);
    const e2ee::Recipient to{asker, req->Device, device->KEM};
    auto packets = e2ee::SealKey(user_, device_.id, device_.sig, chatName, key->KeyID,
                                 key->First.Key, key->First.Iter, {&to, 1});
    if (!packets.ok()) continue;
    for (const auto& p : *packets) {
      a.sends.push_back(E2EESend{asker, "e2e_key", bytesCopy(e2ee::toJsonText(p))});
    }
  }
  if (copies.empty()) return;
  auto history =
      e2ee::SealHistory(user_, device_.id, device_.sig, req->Device, device->KEM, copies);
  if (!history.ok()) return;
  for (const auto& p : *history) {
    a.sends.push_back(E2EESend{user_, "e2e_hist", bytesCopy(e2ee::toJsonText(p))});
  }
  debug("e2ee: key request answered from received copies", {log::uinteger("keys", copies.size())});
}

std::optional<e2ee::HistoryEntry> DirectSealing::receivedCopy(const e2ee::Bytes& askingDevice,
                                                              const KeyWant& want) {
  const std::string name = keyName(user_, want.Device, want.KeyID);
  const std::string answer = keyName(user_, askingDevice, want.KeyID);
  if (directory_.answeredLately(answer)) return std::nullopt;
  auto names = chatNames();
  if (!names.ok()) return std::nullopt;
  for (const auto& c : *names) {
    auto keys = chat(c);
    if (!keys.ok()) continue;
    auto it = (*keys)->Received.find(name);
    if (it == (*keys)->Received.end()) continue;
    const e2ee::SenderKey& k = it->second;
    if (k.First.Iter > want.Iter || k.Next.Iter < want.Iter) continue;
    directory_.noteAnswered(answer);
    e2ee::HistoryEntry e;
    e.Chat = c;
    e.User = user_;
    e.Device = want.Device;
    e.KeyID = want.KeyID;
    e.Chain = k.First;
    return e;
  }
  return std::nullopt;
}

}  // namespace kandro::client
