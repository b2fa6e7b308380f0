// Account-level changes of the own directory record: a key reset (a new
// account key and a record listing only this device), keeping only the
// devices of chosen sessions, leaving, and forgetting a peer's keys.
#include <algorithm>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Status DeviceKeyManager::resetKeys(const std::string& password) {
  frame::KeysRequest put;
  {
    std::lock_guard lk(mu_);
    if (state_ != kStateNeedsLink || !own_) return ErrNoAccountKey;
    std::vector<uint8_t> seed(e2ee::kSeedSize);
    if (Status s = e2ee::randomBytes(seed); !s.ok()) return s;
    auto key = e2ee::SigningKeyFromSeed(seed);
    e2ee::wipe(seed);
    if (!key.ok()) return key.error();
    e2ee::Record r;
    r.User = user_;
    r.Epoch = own_->Epoch + 1;
    r.Version = 1;
    r.Devices = {me()};
    if (Status s = r.Sign(*key); !s.ok()) return s;
    put = putKeysRequest(r, password);
    put.ReqID = send_->newKeysRequestId();
    // On record before the frame leaves; a later reset replaces the key.
    directoryAsks_.expectUnwatched(put.ReqID, "reset");
    reset_ = std::move(*key);
  }
  Status s = send_->sendKeysRequestAs(put);
  if (!s.ok()) {
    std::lock_guard lk(mu_);
    directoryAsks_.forget(put.ReqID);
    reset_.reset();
  }
  return s;
}

void DeviceKeyManager::takeResetAnswer(const frame::KeysResponse& ans, KeysActions& a) {
  std::optional<e2ee::SigningKey> key = std::move(reset_);
  reset_.reset();
  std::optional<e2ee::Record> rec;
  if (ans.Op == "result" && key && ans.Records.size() == 1) {
    auto decoded = e2ee::fromJsonText<e2ee::Record>(ans.Records[0].text);
    if (decoded.ok() && decoded->AccountKey == key->Public()) rec = std::move(*decoded);
  }
  if (!rec) {
    if (ans.Op == "error" && wiring_.onError) {
      a.calls.push_back(
          [cb = wiring_.onError, text = ans.Error, after = ans.RetryAfter] { cb(text, after); });
    }
    return;
  }
  account_ = *key;
  id_.AccountSeed = e2ee::Bytes(key->Seed().span());
  id_.Seen = e2ee::Seen();
  if (!saveIdentity().ok()) {
    account_.reset();
    id_.AccountSeed = e2ee::Bytes();
    return;
  }
  takeOwnRecord(ans.Records[0].text, a);
}

Result<size_t> DeviceKeyManager::keepDevices(const std::vector<e2ee::Bytes>& devices) {
  KeysActions a;
  size_t removed = 0;
  {
    std::lock_guard lk(mu_);
    if (state_ != kStateReady || !own_ || !account_) return ErrNoAccountKey;
    std::vector<e2ee::Device> kept;
    for (const auto& d : own_->Devices) {
      const bool keep =
          d.ID == id_.Device || std::find(devices.begin(), devices.end(), d.ID) != devices.end();
      if (keep) kept.push_back(d);
    }
    removed = own_->Devices.size() - kept.size();
    if (removed == 0) return size_t{0};
    puts_ = 0;
    publish(own_->Epoch, own_->Version + 1, std::move(kept), a);
  }
  run(std::move(a));
  return removed;
}

bool DeviceKeyManager::leave() {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    // A device that has left is out, also before its own record says so.
    if (left_ || state_ != kStateReady || !own_ || !account_ || own_->Devices.size() < 2) {
      return false;
    }
    std::vector<e2ee::Device> kept;
    for (const auto& d : own_->Devices) {
      if (d.ID != id_.Device) kept.push_back(d);
    }
    if (kept.size() == own_->Devices.size()) return false;
    puts_ = 0;
    publish(own_->Epoch, own_->Version + 1, std::move(kept), a);
    // From now on no own record adds this device back.
    left_ = true;
  }
  run(std::move(a));
  return true;
}

void DeviceKeyManager::forgetPeer(const std::string& user) {
  std::lock_guard lk(mu_);
  peers_.erase(user);
  checked_.erase(user);
  // An empty entry reads back as no entry; a failed save only keeps the old
  // record for its next check.
  noteSave(store_->Save(storeKey(user_, "peer." + user), {}), "peer");
}

}  // namespace kandro::client
