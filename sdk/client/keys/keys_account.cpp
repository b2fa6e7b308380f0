// Account-level changes of the own directory record: a key reset (a new
// account key and a record listing only this device), keeping only the
// devices of chosen sessions, leaving, and forgetting a peer's keys.
#include <algorithm>

#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

Status ForAccount::resetKeys(const std::string& password) {
  KeyDirectory& d = directory_;
  frame::KeysRequest put;
  {
    KeysQueue::Turn turn(d.queue_);
    if (d.state_ != kStateNeedsLink || !d.own_) return ErrNoAccountKey;
    std::vector<uint8_t> seed(e2ee::kSeedSize);
    if (Status s = e2ee::randomBytes(seed); !s.ok()) return s;
    auto key = e2ee::SigningKeyFromSeed(seed);
    e2ee::wipe(seed);
    if (!key.ok()) return key.error();
    e2ee::Record r;
    r.User = d.user_;
    r.Epoch = d.own_->Epoch + 1;
    r.Version = 1;
    r.Devices = {d.me()};
    if (Status s = r.Sign(*key); !s.ok()) return s;
    put = putKeysRequest(r, password);
    put.ReqID = d.send_->newKeysRequestId();
    // On record before the frame leaves; a later reset replaces the key.
    d.asking_.asks().expectUnwatched(put.ReqID, "reset");
    d.reset_ = std::move(*key);
  }
  Status s = d.send_->sendKeysRequestAs(put);
  if (!s.ok()) {
    KeysQueue::Turn turn(d.queue_);
    d.asking_.asks().forget(put.ReqID);
    d.reset_.reset();
  }
  return s;
}

void KeyDirectory::takeResetAnswer(const frame::KeysResponse& ans, KeysActions& a) {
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

Result<size_t> ForAccount::keepDevices(const std::vector<e2ee::Bytes>& devices) {
  KeyDirectory& d = directory_;
  KeysActions a;
  size_t removed = 0;
  {
    KeysQueue::Turn turn(d.queue_);
    if (d.state_ != kStateReady || !d.own_ || !d.account_) return ErrNoAccountKey;
    std::vector<e2ee::Device> kept;
    for (const auto& dev : d.own_->Devices) {
      const bool keep = dev.ID == d.id_.Device ||
                        std::find(devices.begin(), devices.end(), dev.ID) != devices.end();
      if (keep) kept.push_back(dev);
    }
    removed = d.own_->Devices.size() - kept.size();
    if (removed == 0) return size_t{0};
    d.puts_ = 0;
    d.publish(d.own_->Epoch, d.own_->Version + 1, std::move(kept), a);
  }
  d.runner_.carryOut(std::move(a));
  return removed;
}

bool ForAccount::leave() {
  KeyDirectory& d = directory_;
  KeysActions a;
  {
    KeysQueue::Turn turn(d.queue_);
    // A device that has left is out, also before its own record says so.
    if (d.left_ || d.state_ != kStateReady || !d.own_ || !d.account_ ||
        d.own_->Devices.size() < 2) {
      return false;
    }
    std::vector<e2ee::Device> kept;
    for (const auto& dev : d.own_->Devices) {
      if (dev.ID != d.id_.Device) kept.push_back(dev);
    }
    if (kept.size() == d.own_->Devices.size()) return false;
    d.puts_ = 0;
    d.publish(d.own_->Epoch, d.own_->Version + 1, std::move(kept), a);
    // From now on no own record adds this device back.
    d.left_ = true;
  }
  d.runner_.carryOut(std::move(a));
  return true;
}

void ForAccount::forgetPeer(const std::string& user) {
  KeysQueue::Turn turn(directory_.queue_);
  // A failed save only keeps the old record for its next check.
  directory_.noteSave(directory_.records_.forget(user), "peer");
}

}  // namespace kandro::client
