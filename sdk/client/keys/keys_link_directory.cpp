// The directory's side of device linking: the account key sealed to a new
// device, the device added to the own record with the chat keys handed over,
// and the adoption of an account key, by link or by import.
#include "pkg/e2ee/link_packet.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

bool DeviceKeyManager::mayLink() {
  std::lock_guard lk(mu_);
  return account_ && state_ == kStateReady && own_;
}

Result<e2ee::LinkPacket> DeviceKeyManager::sealAccountKey(const e2ee::LinkCode& code,
                                                          const LinkMessage& offer) {
  std::lock_guard lk(mu_);
  if (!account_ || state_ != kStateReady || !own_) return ErrNoAccountKey;
  std::optional<e2ee::BackupSecret> backup;
  if (!id_.BackupOff) backup = id_.Backup;
  return e2ee::SealAccountKey(code, user_, id_.Device, offer.KEM, offer.Sig, *account_, backup);
}

void DeviceKeyManager::deviceLinked(const e2ee::Bytes& device, const LinkMessage& offer,
                                    KeysActions& a) {
  // The keys are read before mu_: the direct sealing's lock comes first.
  sealing_.handOver(device, offer.KEM, epochs_.packets().groupEntries(), a);
  std::lock_guard lk(mu_);
  if (own_ && own_->Device(device) == nullptr && own_->Devices.size() < e2ee::kMaxRecordDevices) {
    std::vector<e2ee::Device> devices = own_->Devices;
    e2ee::Device added;
    added.ID = device;
    added.KEM = offer.KEM;
    added.Sig = offer.Sig;
    added.Created = clock_.unixNanos() / 1'000'000;
    devices.push_back(std::move(added));
    puts_ = 0;
    publish(own_->Epoch, own_->Version + 1, std::move(devices), a);
  }
}

Status DeviceKeyManager::adoptLinked(const e2ee::LinkedKeys& linked, KeysActions& a) {
  std::lock_guard lk(mu_);
  if (Status s = adoptAccountKey(linked.Account, a); !s.ok()) {
    if (wiring_.onError) {
      a.calls.push_back([cb = wiring_.onError, text = s.message()] { cb(text, 0); });
    }
    return s;
  }
  if (linked.Backup) {
    id_.Backup = linked.Backup;
    id_.BackupOff = false;
    noteSave(saveIdentity(), "identity");
  }
  return okStatus();
}

void DeviceKeyManager::carryOut(KeysActions a) { run(std::move(a)); }

Status DeviceKeyManager::adoptAccountKey(const e2ee::SigningKey& key, KeysActions& a) {
  if (account_ || !own_ || key.Public() != own_->AccountKey) return ErrNoAccountKey;
  account_ = key;
  id_.AccountSeed = e2ee::Bytes(key.Seed().span());
  id_.Seen = e2ee::Seen();
  if (Status s = saveIdentity(); !s.ok()) {
    // Still waiting to be linked: the code stays shown and valid.
    account_.reset();
    id_.AccountSeed = e2ee::Bytes();
    return s;
  }
  debug("e2ee: account key adopted");
  puts_ = 0;
  askOwn(0, a);
  a.linkCodeDone = true;
  return okStatus();
}

Status DeviceKeyManager::importAccountKey(std::span<const uint8_t> seed) {
  auto key = e2ee::SigningKeyFromSeed(seed);
  if (!key.ok()) return key.error();
  KeysActions a;
  Status s;
  {
    std::lock_guard lk(mu_);
    s = adoptAccountKey(*key, a);
  }
  run(std::move(a));
  return s;
}

}  // namespace kandro::client
