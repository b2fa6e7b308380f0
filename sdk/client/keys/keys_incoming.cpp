// Incoming direct messages: the routing of key packets and key requests,
// opening sealed messages with the chat's received keys, the list of messages
// held until their key comes, and the work that leaves the lock afterwards.
#include <algorithm>
#include <string_view>

#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/errors.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/keys/sealed_head.h"

namespace kandro::client {

namespace log = kandro::logger;

bool DeviceKeyManager::e2eeIncoming(frame::Frame& f) {
  const auto payload = f.Payload.bytes();
  const auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.begin() || sep == payload.end()) return false;
  const std::string_view headText = textOf({payload.begin(), sep});
  // Neither an envelope nor an end-to-end kind can be in a header without
  // this text, unless the header spells it with escapes (a key written
  // "\u0065\u0032e" decodes to the same field): ordinary messages, which
  // have neither, are not parsed here.
  if (headText.find("\"e2e") == std::string_view::npos &&
      headText.find('\\') == std::string_view::npos) {
    return false;
  }
  auto header = frame::decodeJson<frame::MessageHeader>(headText);
  if (!header.ok()) return false;
  const std::span<const uint8_t> body{sep + 1, payload.end()};
  if (header->Kind == "e2e_call") {
    if (wiring_.onCallKey) wiring_.onCallKey(*header, body);
    return true;
  }
  if (header->Kind == "e2e_epochreq") {
    // Answered on a task of its own: it may wait for the group's member list.
    if (wiring_.onEpochRequest) wiring_.onEpochRequest(*header, {body.begin(), body.end()});
    return true;
  }

  if (header->Kind == "e2e_verify") {
    verification_.incoming(*header, body);
    return true;
  }
  if (header->Kind == "e2e_bkey") {
    backup_.takeKeys(*header, body);
    return true;
  }
  if (header->Kind == "e2e_epoch") {
    epochs_.packets().takeEpoch(*header, body);
    return true;
  }

  KeysActions a;
  bool consumed = true;
  std::vector<uint8_t> plain;
  frame::MessageHeader opened;
  {
    std::lock_guard lk(mu_);
    if (header->Kind == "e2e_key") {
      takePacket(*header, body, a);
    } else if (header->Kind == "e2e_keyreq") {
      answerRequest(*header, body, a);
    } else if (header->Kind == "e2e_hist") {
      takeHistory(*header, body, a);
    } else {
      consumed = incoming(*header, body, plain, opened, a);
    }
  }
  run(std::move(a));
  if (consumed) return true;
  if (!header->E2E.empty()) {
    auto rebuilt = buildPayload(opened, plain);
    if (rebuilt.ok()) f.Payload = frame::PayloadBytes::own(std::move(*rebuilt));
  }
  return false;
}

bool DeviceKeyManager::incoming(const frame::MessageHeader& header, std::span<const uint8_t> body,
                                std::vector<uint8_t>& plain, frame::MessageHeader& opened,
                                KeysActions& a) {
  if (header.E2E.empty()) return false;
  auto env = e2ee::ParseEnvelope(header.E2E);
  // Signed envelopes belong to group messages, never to direct ones.
  if (!env.ok() || env->Signed) return true;
  const std::string& sender = header.SenderID;
  const std::string chatName = sender == user_ ? header.TargetID : sender;
  const std::string name = keyName(sender, env->Device, env->KeyID);
  opened = header;
  if (open(chatName, name, *env, opened, body, plain)) return false;

  if (held_.hold({header, {body.begin(), body.end()}, chatName, name, env->Device})) {
    auto payload = buildPayload(header, body);
    if (payload.ok()) a.pending.push_back(std::move(*payload));
    debug("e2ee: message held for its key",
          {log::str("id", header.MessageID), log::str("key", name)});
  }
  requestKey(sender, *env, a);
  if (sender == user_) {
    findLost(user_, a);
  } else {
    const e2ee::Record* rec = recordOf(sender);
    if (!rec || rec->Device(env->Device) == nullptr) a.askPeers.push_back(sender);
  }
  return true;
}

bool DeviceKeyManager::open(const std::string& chatName, const std::string& name,
                            const e2ee::Envelope& env, frame::MessageHeader& header,
                            std::span<const uint8_t> body, std::vector<uint8_t>& plain) {
  auto keys = chat(chatName);
  if (!keys.ok()) return false;
  ChatKeys& k = **keys;
  e2ee::SenderKey* key = nullptr;
  e2ee::SenderKey replay;  // a copy of an own key, so that it never advances
  if (auto it = k.Received.find(name); it != k.Received.end()) {
    key = &it->second;
  } else if (env.Device == id_.Device) {
    auto match = [&](const e2ee::SenderKey& s) { return s.KeyID == env.KeyID; };
    const e2ee::SenderKey* own = nullptr;
    if (auto p = std::find_if(k.Past.begin(), k.Past.end(), match); p != k.Past.end()) {
      own = &*p;
    } else if (k.Own && match(k.Own->Key)) {
      own = &k.Own->Key;
    }
    if (own) {
      replay.KeyID = own->KeyID;
      replay.First = own->First;
      replay.Next = own->First;
      key = &replay;
    }
  }
  if (!key) return false;
  const e2ee::Context ctx{header.SenderID, header.TargetID, header.MessageID, header.Kind};
  auto result = key->Open(env, ctx, body, {}, false);
  if (!result.ok()) return false;
  header.Entities.clear();
  const auto entities = decodeSealedHead(textOf(result->head));
  if (entities) header.Entities = *entities;
  if (key != &replay) {
    const uint32_t saved = k.savedAt.count(name) != 0 ? k.savedAt[name] : 0;
    if (key->Next.Iter - saved >= kReceivedSaveStep) {
      noteSave(saveChat(chatName, k), "chat");
    }
  }
  plain = std::move(result->body);
  return true;
}

void DeviceKeyManager::findLost(const std::string& user, KeysActions& a) {
  const e2ee::Record* rec = recordOf(user);
  if (!rec) return;
  for (auto& id : held_.markLost(user, *rec)) {
    debug("e2ee: no key will come for a held message", {log::str("id", id)});
    if (wiring_.onLost) a.calls.push_back([cb = wiring_.onLost, user, id] { cb(user, id); });
  }
}

void DeviceKeyManager::releaseHeld(const std::set<std::string>& names, KeysActions& a) {
  if (names.empty()) return;
  // Opened in arrival order, as each opening moves its key's chain on; those
  // that stay keep their place.
  std::vector<std::pair<std::string, std::string>> opened;
  for (auto& m : held_.openedBy(names)) {
    std::vector<uint8_t> plain;
    frame::MessageHeader copy = m.header;
    auto env = e2ee::ParseEnvelope(m.header.E2E);
    if (!env.ok() || !open(m.chat, m.key, *env, copy, m.body, plain)) continue;
    auto payload = buildPayload(copy, plain);
    if (payload.ok()) a.deliver.push_back(std::move(*payload));
    debug("e2ee: held message opened", {log::str("id", m.header.MessageID)});
    opened.emplace_back(m.header.MessageID, m.header.SenderID);
  }
  held_.drop(opened);
}

Status DeviceKeyManager::submitHeld(std::span<const uint8_t> payload) {
  const auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.begin() || sep == payload.end()) return e2ee::ErrMalformed;
  auto header = frame::decodeJson<frame::MessageHeader>(textOf({payload.begin(), sep}));
  if (!header.ok() || header->E2E.empty() || header->MessageID.empty()) return e2ee::ErrMalformed;
  const std::span<const uint8_t> body{sep + 1, payload.end()};
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    const bool before = held_.holds(header->MessageID, header->SenderID);
    std::vector<uint8_t> plain;
    frame::MessageHeader opened;
    const bool consumed = incoming(*header, body, plain, opened, a);
    if (consumed && a.pending.empty() && !before) return ErrTooManyHeldForKeys;
    // The app has this payload already: no second pending callback.
    a.pending.clear();
    if (!consumed) {
      auto rebuilt = buildPayload(opened, plain);
      if (rebuilt.ok()) a.deliver.push_back(std::move(*rebuilt));
    }
  }
  run(std::move(a));
  return okStatus();
}

void DeviceKeyManager::runMessages(KeysActions& a) {
  if (!a.askPeers.empty()) refreshPeers(a.askPeers);
  for (const auto& s : a.sends) {
    if (!wiring_.sendPlain) break;
    if (Status st = wiring_.sendPlain(s.target, s.kind, s.body); !st.ok()) {
      debug("e2ee: key message not sent", {log::str("kind", s.kind), log::err(st)});
    }
  }
  if (wiring_.onPending) {
    for (const auto& p : a.pending) {
      const auto sep = std::find(p.begin(), p.end(), kRecordSeparator);
      if (sep == p.begin() || sep == p.end()) continue;
      auto header = frame::decodeJson<frame::MessageHeader>(
          std::string_view(reinterpret_cast<const char*>(p.data()), sep - p.begin()));
      if (!header.ok()) continue;
      wiring_.onPending(*header, p);
    }
  }
  if (wiring_.deliver) {
    for (auto& d : a.deliver) wiring_.deliver(std::move(d));
  }
}

}  // namespace kandro::client
