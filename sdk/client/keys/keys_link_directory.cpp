// The directory's side of device linking: the account key sealed to a new
// device, the device added to the own record with the chat keys handed over,
// and the adoption of an account key, by link or by import.
#include "pkg/e2ee/link_packet.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

bool ForLinking::holdsAccountKey() const { return directory_.holdsAccountKey(); }

bool ForLinking::mayLink() {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  return d.account_ && d.state_ == kStateReady && d.own_;
}

Result<e2ee::LinkPacket> ForLinking::sealAccountKey(const e2ee::LinkCode& code,
                                                    const LinkMessage& offer) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (!d.account_ || d.state_ != kStateReady || !d.own_) return ErrNoAccountKey;
  std::optional<e2ee::BackupSecret> backup;
  if (!d.id_.BackupOff) backup = d.id_.Backup;
  return e2ee::SealAccountKey(code, d.user_, d.id_.Device, offer.KEM, offer.Sig, *d.account_,
                              backup);
}

void ForLinking::deviceLinked(const e2ee::Bytes& device, const LinkMessage& offer, KeysActions& a) {
  // The chat and group keys are read in steps of their own, before the
  // directory's.
  sealing_.handOver(device, offer.KEM, epochs_.packets().groupEntries(), a);
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (d.own_ && d.own_->Device(device) == nullptr &&
      d.own_->Devices.size() < e2ee::kMaxRecordDevices) {
    std::vector<e2ee::Device> devices = d.own_->Devices;
    e2ee::Device added;
    added.ID = device;
    added.KEM = offer.KEM;
    added.Sig = offer.Sig;
    added.Created = d.clock_.unixNanos() / 1'000'000;
    devices.push_back(std::move(added));
    d.puts_ = 0;
    d.publish(d.own_->Epoch, d.own_->Version + 1, std::move(devices), a);
  }
}

Status ForLinking::adoptLinked(const e2ee::LinkedKeys& linked, KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (Status s = d.adoptAccountKey(linked.Account, a); !s.ok()) {
    if (d.wiring_.onError) {
      a.calls.push_back([cb = d.wiring_.onError, text = s.message()] { cb(text, 0); });
    }
    return s;
  }
  if (linked.Backup) {
    d.id_.Backup = linked.Backup;
    d.id_.BackupOff = false;
    d.noteSave(d.saveIdentity(), "identity");
  }
  return okStatus();
}

void ForLinking::carryOut(KeysActions a) { directory_.runner_.carryOut(std::move(a)); }

Status KeyDirectory::adoptAccountKey(const e2ee::SigningKey& key, KeysActions& a) {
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
  asking_.own(0, a);
  a.linkCodeDone = true;
  return okStatus();
}

Status ForAccount::importAccountKey(std::span<const uint8_t> seed) {
  auto key = e2ee::SigningKeyFromSeed(seed);
  if (!key.ok()) return key.error();
  KeysActions a;
  Status s;
  {
    KeysQueue::Turn turn(directory_.queue_);
    s = directory_.adoptAccountKey(*key, a);
  }
  directory_.runner_.carryOut(std::move(a));
  return s;
}

}  // namespace kandro::client
