// Own and peer directory records: publishing the own record, deciding the
// device's state from the own record, and checking and keeping peer records.
#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/key_directory.h"

namespace kandro::client {

namespace log = kandro::logger;

void KeyDirectory::publish(uint32_t epoch, uint64_t version, std::vector<e2ee::Device> devices,
                           KeysActions& a) {
  if (++puts_ > kMaxPutsPerStart) return;
  if (!account_) return;
  e2ee::Record r;
  r.User = user_;
  r.Epoch = epoch;
  r.Version = version;
  r.Devices = std::move(devices);
  if (!r.Sign(*account_).ok()) return;
  KeysActions::Ask ask{"put", {}, 0, putKeysRequest(r, "")};
  ask.request.ReqID = send_->newKeysRequestId();
  asking_.expect(ask.request.ReqID, "put", nullptr, 0);
  a.asks.push_back(std::move(ask));
}

bool KeyDirectory::dropAccountKey(const char* why) {
  // The seed goes to a kept list first: a service that wrongly tells a device
  // to give up its account key must not be able to destroy that key.
  const std::string key = storeKey(user_, kDroppedAccountsName);
  nlohmann::json list = nlohmann::json::array();
  if (auto old = store_->Load(key); old.ok() && !old->empty()) {
    auto parsed = kandro::json::parse(std::span<const uint8_t>(*old));
    if (parsed && parsed->is_array()) list = std::move(*parsed);
  }
  nlohmann::json entry = nlohmann::json::object();
  entry["account_key"] = account_->Public();
  entry["account_seed"] = id_.AccountSeed;
  entry["epoch"] = id_.Seen.Epoch;
  entry["version"] = id_.Seen.Version;
  entry["dropped"] = clock_.unixNanos() / 1'000'000;
  list.push_back(std::move(entry));
  const std::string text = list.dump();
  if (Status s = store_->Save(key, bytesOf(text)); !s.ok()) {
    if (logger_) {
      logger_->warn("e2ee: account key not given up, its copy cannot be kept",
                    {log::str("reason", why), log::err(s)});
    }
    return false;
  }
  if (logger_) {
    logger_->warn("e2ee: account key given up on the service's word, seed kept",
                  {log::str("reason", why), log::uinteger("epoch", id_.Seen.Epoch)});
  }
  account_.reset();
  id_.AccountSeed = e2ee::Bytes();
  id_.Seen = e2ee::Seen();
  noteSave(saveIdentity(), "identity");  // the seed is kept above
  // No error is told: the state that follows ("needs_link", or a new key)
  // says what happened, and the app shows any error event as a failure to
  // reach the server.
  return true;
}

void KeyDirectory::noRecord(uint32_t minEpoch, KeysActions& a) {
  const uint32_t e = minEpoch == 0 ? 1 : minEpoch;
  if (account_ && id_.hasSeen()) {
    if (id_.Seen.Epoch >= e) {
      publish(id_.Seen.Epoch, id_.Seen.Version + 1, {me()}, a);
      return;
    }
    if (!dropAccountKey("min_epoch")) return;
  }
  if (account_) {
    publish(e, 1, {me()}, a);
    return;
  }
  std::vector<uint8_t> seed(e2ee::kSeedSize);
  if (!e2ee::randomBytes(seed).ok()) return;
  auto key = e2ee::SigningKeyFromSeed(seed);
  if (!key.ok()) return;
  account_ = std::move(*key);
  id_.AccountSeed = e2ee::Bytes(std::move(seed));
  id_.Seen = e2ee::Seen();
  if (!saveIdentity().ok()) {
    account_.reset();
    id_.AccountSeed = e2ee::Bytes();
    return;
  }
  creating_ = true;
  publish(e, 1, {me()}, a);
}

void KeyDirectory::takeOwnRecord(const std::string& raw, KeysActions& a) {
  auto rec = e2ee::fromJsonText<e2ee::Record>(raw);
  if (!rec.ok() || !rec->Verify(user_).ok()) return;
  const bool matching = account_ && rec->AccountKey == account_->Public();
  if (!matching) {
    if (account_ && id_.hasSeen() && id_.Seen.Epoch >= rec->Epoch) return;
    if (account_) {
      if (!dropAccountKey("own record")) return;
      own_.reset();
    }
    own_ = *rec;
    setState(kStateNeedsLink, a);
    // Packets of own devices that waited for this record are taken now.
    holds_.retryRequests(user_, a);
    return;
  }
  if (!e2ee::Check(id_.hasSeen() ? &id_.Seen : nullptr, *rec).ok()) return;
  id_.Seen = e2ee::Seen{rec->AccountKey, rec->Epoch, rec->Version};
  own_ = *rec;
  noteSave(saveIdentity(), "identity");  // the record comes again at the next start
  holds_.retryRequests(user_, a, true);
  if (rec->Device(id_.Device) != nullptr) {
    setState(kStateReady, a);
    return;
  }
  if (left_ || rec->Devices.size() >= e2ee::kMaxRecordDevices) return;
  std::vector<e2ee::Device> devices = rec->Devices;
  devices.push_back(me());
  publish(rec->Epoch, rec->Version + 1, std::move(devices), a);
}

void KeyDirectory::peerRecord(const std::string& raw, const std::set<std::string>& asked,
                              KeysActions& a) {
  auto rec = e2ee::fromJsonText<e2ee::Record>(raw);
  if (!rec.ok() || asked.count(rec->User) == 0) return;
  if (!rec->Verify(rec->User).ok()) return;
  const std::string user = rec->User;
  auto p = records_.peer(user);
  auto change = e2ee::Check(p ? &p->Seen : nullptr, *rec);
  if (!change.ok()) {
    if (logger_) {
      logger_->warn(
          "e2ee: older directory record refused",
          {log::str("peer", user), log::uinteger("epoch", rec->Epoch),
           log::uinteger("version", rec->Version), log::uinteger("seen_epoch", p->Seen.Epoch),
           log::uinteger("seen_version", p->Seen.Version)});
    }
    notifyPeer(user, "rollback", a);
    return;
  }
  if (*change == e2ee::Change::Unchanged && p && p->record) return;

  auto next = std::make_shared<E2EEPeer>();
  next->Seen = e2ee::Seen{rec->AccountKey, rec->Epoch, rec->Version};
  next->Record = raw;
  next->record = std::make_shared<const e2ee::Record>(*rec);
  if (p && !p->Verified.empty()) {
    if (p->Verified == rec->AccountKey) {
      next->Verified = p->Verified;
    } else if (logger_) {
      logger_->warn("e2ee: peer's account key changed, its verification is cleared",
                    {log::str("peer", user)});
    }
  }
  if (auto r = id_.Restored.find(user); r != id_.Restored.end()) {
    if (r->second == rec->AccountKey) next->Verified = r->second;
    id_.Restored.erase(r);
    noteSave(saveIdentity(), "identity");
  }
  noteSave(records_.save(user, next), "peer");  // the cache holds it either way
  if (wiring_.onPeerRecord) a.calls.push_back([cb = wiring_.onPeerRecord, user] { cb(user); });
  holds_.retryRequests(user, a);
  a.verifyPeers.push_back(user);
  if (wiring_.onGroupKeys && holds_.takeGroupWaiting()) a.calls.push_back(wiring_.onGroupKeys);
  if (p) notifyPeer(user, *change == e2ee::Change::KeyChanged ? "changed" : "updated", a);
}

void KeyDirectory::notifyPeer(const std::string& user, const std::string& event, KeysActions& a) {
  if (wiring_.onPeer) a.calls.push_back([cb = wiring_.onPeer, user, event] { cb(user, event); });
}

const e2ee::Record* KeyDirectory::recordOf(const std::string& user) {
  if (user == user_) return own_ ? &*own_ : nullptr;
  return records_.record(user);
}

}  // namespace kandro::client
