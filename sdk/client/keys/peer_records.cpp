// The peers' states over the key store: read once, then cached.
#include "sdk/client/keys/peer_records.h"

#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/byte_views.h"

namespace kandro::client {

std::shared_ptr<E2EEPeer> PeerRecords::peer(const std::string& user) {
  if (auto it = peers_.find(user); it != peers_.end()) return it->second;
  auto bytes = store_->Load(storeKey(user_, "peer." + user));
  if (!bytes.ok() || bytes->empty()) return nullptr;
  auto p = decodePeer({reinterpret_cast<const char*>(bytes->data()), bytes->size()});
  if (!p.ok()) return nullptr;
  if (!p->Record.empty()) {
    auto rec = e2ee::fromJsonText<e2ee::Record>(p->Record);
    if (!rec.ok() || !rec->Verify(user).ok()) return nullptr;
    p->record = std::make_shared<const e2ee::Record>(std::move(*rec));
  }
  auto state = std::make_shared<E2EEPeer>(std::move(*p));
  peers_[user] = state;
  return state;
}

const e2ee::Record* PeerRecords::record(const std::string& user) {
  auto p = peer(user);
  return p && p->record ? p->record.get() : nullptr;
}

Status PeerRecords::save(const std::string& user, std::shared_ptr<E2EEPeer> state) {
  peers_[user] = state;
  const std::string text = encodePeer(*state);
  return store_->Save(storeKey(user_, "peer." + user), bytesOf(text));
}

Status PeerRecords::forget(const std::string& user) {
  peers_.erase(user);
  checked_.erase(user);
  // An empty entry reads back as no entry.
  return store_->Save(storeKey(user_, "peer." + user), {});
}

std::vector<std::string> PeerRecords::cached() const {
  std::vector<std::string> users;
  for (const auto& [u, _] : peers_) users.push_back(u);
  return users;
}

std::optional<concurrency::TimePoint> PeerRecords::checkedAt(const std::string& user) const {
  auto it = checked_.find(user);
  if (it == checked_.end()) return std::nullopt;
  return it->second;
}

}  // namespace kandro::client
