// The directory's side of peer verification: what the runs, the safety code
// and the verified test read of the records and the keys, and the verified
// mark the runs store.
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

VerifyDirectory::Standing ForVerification::standing(const std::string& user) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  Standing st;
  st.ready = d.state_ == kStateReady;
  if (d.own_) st.ownAccount = d.own_->AccountKey;
  if (user != d.user_) {
    if (auto p = d.records_.peer(user)) st.record = p->record;
  }
  return st;
}

bool ForVerification::markVerified(const std::string& peerId, const e2ee::Bytes& account) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  auto p = d.records_.peer(peerId);
  if (!p || !p->record || p->record->AccountKey != account) return false;
  auto next = std::make_shared<E2EEPeer>(*p);
  next->Verified = account;
  d.noteSave(d.records_.save(peerId, next), "peer");
  return true;
}

void ForVerification::askPeers(const std::vector<std::string>& users) {
  directory_.refreshPeers(users);
}

VerifyDirectory::StoredKeys ForVerification::storedKeys(const std::string& user) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  StoredKeys keys;
  keys.ready = d.state_ == kStateReady;
  if (d.account_) keys.heldAccount = d.account_->Public();
  if (auto p = d.records_.peer(user)) {
    if (p->record) keys.recordAccount = p->record->AccountKey;
    keys.verified = p->Verified;
  }
  return keys;
}

}  // namespace kandro::client
