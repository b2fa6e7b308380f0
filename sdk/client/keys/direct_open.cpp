// Opening incoming direct messages: the kinds the chat keys take (key
// packets, key requests, history parts and sealed messages), opening sealed
// messages with the chat's received keys, holding those whose key is missing
// in the held messages and opening them once their key comes.
#include <algorithm>
#include <string_view>

#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/errors.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/direct_sealing.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/sealed_head.h"

namespace kandro::client {

namespace log = kandro::logger;

bool DirectSealing::incoming(const frame::MessageHeader& header, std::span<const uint8_t> body,
                             std::vector<uint8_t>& plain, frame::MessageHeader& opened,
                             KeysActions& a) {
  KeysQueue::Turn turn(queue_);
  if (header.Kind == "e2e_key") {
    takePacket(header, body, a);
    return true;
  }
  if (header.Kind == "e2e_keyreq") {
    answerRequest(header, body, a);
    return true;
  }
  if (header.Kind == "e2e_hist") {
    takeHistory(header, body, a);
    return true;
  }
  return openSealed(header, body, plain, opened, a);
}

bool DirectSealing::openSealed(const frame::MessageHeader& header, std::span<const uint8_t> body,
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

  if (directory_.holdMessage({header, {body.begin(), body.end()}, chatName, name, env->Device})) {
    auto payload = buildPayload(header, body);
    if (payload.ok()) a.pending.push_back(std::move(*payload));
    debug("e2ee: message held for its key",
          {log::str("id", header.MessageID), log::str("key", name)});
  }
  requestKey(sender, *env, directory_.readyToSeal(), a);
  if (sender == user_) {
    directory_.markLost(user_, a);
  } else if (!directory_.knownDevice(sender, env->Device)) {
    a.askPeers.push_back(sender);
  }
  return true;
}

bool DirectSealing::open(const std::string& chatName, const std::string& name,
                         const e2ee::Envelope& env, frame::MessageHeader& header,
                         std::span<const uint8_t> body, std::vector<uint8_t>& plain) {
  auto keys = chat(chatName);
  if (!keys.ok()) return false;
  ChatKeys& k = **keys;
  e2ee::SenderKey* key = nullptr;
  e2ee::SenderKey replay;  // a copy of an own key, so that it never advances
  if (auto it = k.Received.find(name); it != k.Received.end()) {
    key = &it->second;
  } else if (env.Device == device_.id) {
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

void DirectSealing::releaseHeld(const std::set<std::string>& names, KeysActions& a) {
  if (names.empty()) return;
  // Opened in arrival order, as each opening moves its key's chain on; those
  // that stay keep their place.
  std::vector<std::pair<std::string, std::string>> opened;
  for (auto& m : directory_.heldOpenedBy(names)) {
    std::vector<uint8_t> plain;
    frame::MessageHeader copy = m.header;
    auto env = e2ee::ParseEnvelope(m.header.E2E);
    if (!env.ok() || !open(m.chat, m.key, *env, copy, m.body, plain)) continue;
    auto payload = buildPayload(copy, plain);
    if (payload.ok()) a.deliver.push_back(std::move(*payload));
    debug("e2ee: held message opened", {log::str("id", m.header.MessageID)});
    opened.emplace_back(m.header.MessageID, m.header.SenderID);
  }
  directory_.dropHeld(opened);
}

Status DirectSealing::submitHeld(std::span<const uint8_t> payload) {
  const auto sep = std::find(payload.begin(), payload.end(), kRecordSeparator);
  if (sep == payload.begin() || sep == payload.end()) return e2ee::ErrMalformed;
  auto header = frame::decodeJson<frame::MessageHeader>(textOf({payload.begin(), sep}));
  if (!header.ok() || header->E2E.empty() || header->MessageID.empty()) return e2ee::ErrMalformed;
  const std::span<const uint8_t> body{sep + 1, payload.end()};
  KeysActions a;
  {
    KeysQueue::Turn turn(queue_);
    const bool before = directory_.holdsMessage(header->MessageID, header->SenderID);
    std::vector<uint8_t> plain;
    frame::MessageHeader opened;
    const bool consumed = openSealed(*header, body, plain, opened, a);
    if (consumed && a.pending.empty() && !before) return ErrTooManyHeldForKeys;
    // The app has this payload already: no second pending callback.
    a.pending.clear();
    if (!consumed) {
      auto rebuilt = buildPayload(opened, plain);
      if (rebuilt.ok()) a.deliver.push_back(std::move(*rebuilt));
    }
  }
  directory_.carryOut(std::move(a));
  return okStatus();
}

}  // namespace kandro::client
