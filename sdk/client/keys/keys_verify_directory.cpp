// The directory's side of peer verification: what the runs read of the
// records, the verified mark they store, and the verified test.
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

bool DeviceKeyManager::peerVerified(const std::string& peerId) {
  std::lock_guard lk(mu_);
  auto p = peer(peerId);
  if (!p || !p->record || p->Verified.empty()) return false;
  return p->Verified == p->record->AccountKey;
}

}  // namespace kandro::client
