// The directory's side of peer verification: what the runs, the safety code
// and the verified test read of the records and the keys, and the verified
// mark the runs store.
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

VerifyDirectory::Standing DeviceKeyManager::standing(const std::string& user) {
  std::lock_guard lk(mu_);
  Standing st;
  st.ready = state_ == kStateReady;
  if (own_) st.ownAccount = own_->AccountKey;
  if (user != user_) {
    if (auto p = peer(user)) st.record = p->record;
  }
  return st;
}

bool DeviceKeyManager::markVerified(const std::string& peerId, const e2ee::Bytes& account) {
  std::lock_guard lk(mu_);
  auto p = peer(peerId);
  if (!p || !p->record || p->record->AccountKey != account) return false;
  auto next = std::make_shared<E2EEPeer>(*p);
  next->Verified = account;
  noteSave(savePeer(peerId, next), "peer");
  return true;
}

void DeviceKeyManager::askPeers(const std::vector<std::string>& users) { refreshPeers(users); }

VerifyDirectory::StoredKeys DeviceKeyManager::storedKeys(const std::string& user) {
  std::lock_guard lk(mu_);
  StoredKeys keys;
  keys.ready = state_ == kStateReady;
  if (account_) keys.heldAccount = account_->Public();
  if (auto p = peer(user)) {
    if (p->record) keys.recordAccount = p->record->AccountKey;
    keys.verified = p->Verified;
  }
  return keys;
}

}  // namespace kandro::client
