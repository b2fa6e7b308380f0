// The safety code of a chat: the 60 digits two users compare, from both
// account names and account keys.
#include "pkg/e2ee/safety_code.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<std::string> DeviceKeyManager::safetyCode(const std::string& peerId) {
  e2ee::Bytes own, theirs;
  {
    std::lock_guard lk(mu_);
    if (!account_ || state_ != kStateReady) return ErrNoAccountKey;
    auto p = peer(peerId);
    if (!p || !p->record) return ErrNoPeerKeys;
    own = account_->Public();
    theirs = p->record->AccountKey;
  }
  // 10,400 hash rounds: run with the keys copied, off the lock.
  return e2ee::SafetyCode(user_, own, peerId, theirs);
}

}  // namespace kandro::client
