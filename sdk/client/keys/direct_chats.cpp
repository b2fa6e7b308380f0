// Chat keys: loading and caching a chat's sender keys, storing them (the own
// key ahead of the one in use), and the index of chats with stored keys.
#include <set>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"

#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/direct_sealing.h"
#include "sdk/client/keys/keys_identity.h"

namespace kandro::client {

Result<ChatKeys*> DirectSealing::chat(const std::string& name) {
  if (auto it = chats_.find(name); it != chats_.end()) return it->second.get();
  // A store that cannot be read is an error: an empty record here would be
  // written over the stored keys by the next save.
  auto bytes = store_->Load(storeKey(user_, "chat." + name));
  if (!bytes.ok()) return bytes.error();
  auto keys = std::make_unique<ChatKeys>();
  if (!bytes->empty()) {
    auto decoded = decodeChatKeys({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
    if (decoded.ok()) {
      const bool foreign = decoded->Device.empty() ? device_.bound : decoded->Device != device_.id;
      if (!foreign) *keys = std::move(*decoded);
    }
  }
  for (const auto& [n, k] : keys->Received) keys->savedAt[n] = k.Next.Iter;
  if (keys->Own) keys->reservedTo = keys->Own->Key.Next.Iter;
  ChatKeys* out = keys.get();
  chats_[name] = std::move(keys);
  return out;
}

Status DirectSealing::saveChat(const std::string& name, ChatKeys& keys) {
  keys.Device = device_.id;
  const std::string text = encodeChatKeys(keys);
  if (Status s = store_->Save(storeKey(user_, "chat." + name), bytesOf(text)); !s.ok()) return s;
  indexChat(name);
  for (const auto& [n, k] : keys.Received) keys.savedAt[n] = k.Next.Iter;
  return okStatus();
}

Status DirectSealing::saveOwnAhead(const std::string& name, ChatKeys& keys) {
  e2ee::SenderKey live = keys.Own->Key;
  const uint32_t ahead = live.Next.Iter + kOwnKeyAhead;
  e2ee::SenderKey stored;
  stored.KeyID = live.KeyID;
  stored.First = live.First;
  stored.Next = e2ee::ChainAt(live.Next, ahead);
  keys.Own->Key = std::move(stored);
  Status s = saveChat(name, keys);
  keys.Own->Key = std::move(live);
  if (s.ok()) keys.reservedTo = ahead;
  return s;
}

Result<std::vector<std::string>> DirectSealing::chatNames() {
  if (!chatIndex_) {
    // An index that cannot be read is an error, never an empty index: a
    // chat added to an empty one would write the others out of the store.
    // It is read again on the next call.
    auto bytes = store_->Load(storeKey(user_, "chats"));
    if (!bytes.ok()) return bytes.error();
    std::set<std::string> names;
    if (!bytes->empty()) {
      const auto j = kandro::json::parse(std::span<const uint8_t>(*bytes));
      if (!j || !j->is_array()) return e2ee::ErrMalformed;
      for (const auto& v : *j) {
        if (v.is_string()) names.insert(v.get<std::string>());
      }
    }
    chatIndex_ = std::move(names);
  }
  return std::vector<std::string>(chatIndex_->begin(), chatIndex_->end());
}

void DirectSealing::indexChat(const std::string& name) {
  // With the index unreadable nothing is written; the chat is indexed by the
  // next store of its keys once the index reads again.
  if (!chatNames().ok()) return;
  if (!chatIndex_->insert(name).second) return;
  const std::string text = nlohmann::json(*chatIndex_).dump();
  if (!store_->Save(storeKey(user_, "chats"), bytesOf(text)).ok()) chatIndex_->erase(name);
}

}  // namespace kandro::client
