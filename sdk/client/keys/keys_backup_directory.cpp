// The directory's side of the key backup: the backup secrets kept in the
// device identity, the record to store (account seed, chat and group keys,
// verified peers), the secret handed between own devices, and a restored
// backup taken into use.
#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/group_epochs.h"
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"

namespace kandro::client {

namespace log = kandro::logger;

BackupStanding ForBackup::backupStanding() {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  BackupStanding s;
  s.secrets = BackupSecrets{d.id_.Backup, d.id_.BackupNext, d.id_.BackupOff, d.id_.BackupVer};
  s.account = d.account_.has_value();
  s.waitsForLink = d.state_ == kStateNeedsLink && d.own_.has_value();
  return s;
}

Status ForBackup::changeBackupSecrets(const std::function<void(BackupSecrets&)>& change) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  BackupSecrets s{std::move(d.id_.Backup), std::move(d.id_.BackupNext), d.id_.BackupOff,
                  d.id_.BackupVer};
  change(s);
  d.id_.Backup = std::move(s.current);
  d.id_.BackupNext = std::move(s.next);
  d.id_.BackupOff = s.off;
  d.id_.BackupVer = s.version;
  return d.saveIdentity();
}

Result<e2ee::Backup> ForBackup::backupRecord(const e2ee::Backup* previous, uint64_t version) {
  KeyDirectory& d = directory_;
  {
    KeysQueue::Turn turn(d.queue_);
    if (!d.account_) return ErrNoAccountKey;
  }
  // The chat and group keys are read in steps of their own, before the
  // directory's.
  auto own = sealing_.historyEntries(epochs_.packets().groupEntries());
  KeysQueue::Turn turn(d.queue_);
  if (!d.account_) return ErrNoAccountKey;
  e2ee::Backup record;
  record.Version = version;
  record.Seed = e2ee::Bytes(d.account_->Seed().span());
  BackupEntries entries;
  if (previous && e2ee::constantTimeEqual(previous->Seed, record.Seed)) {
    for (const auto& e : previous->Entries) entries.add(e);
  }
  if (!own.ok()) return own.error();
  for (const auto& e : *own) entries.add(e);
  record.Entries = std::move(entries.chats());
  fitBackupGroups(record, backupGroupEntries(entries.groups()));

  std::map<std::string, e2ee::Bytes> verified;
  if (previous) {
    for (const auto& v : previous->Verified) verified[v.User] = v.AccountKey;
  }
  for (const auto& u : d.records_.cached()) {
    auto p = d.records_.peer(u);
    if (!p || !p->record) continue;
    const e2ee::Bytes& current = p->record->AccountKey;
    if (!p->Verified.empty() && p->Verified == current) {
      verified[u] = current;
    } else if (auto it = verified.find(u); it != verified.end() && it->second != current) {
      verified.erase(it);
    }
  }
  for (auto& [u, key] : verified) record.Verified.push_back(e2ee::VerifiedPeer{u, key});
  return record;
}

void ForBackup::sendBackupKeys(KeysActions& a) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (!d.own_ || !d.id_.Backup) return;
  std::vector<e2ee::Recipient> to;
  for (const auto& dev : d.own_->Devices) {
    if (dev.ID == d.id_.Device) continue;
    to.push_back(e2ee::Recipient{d.user_, dev.ID, dev.KEM});
  }
  if (to.empty()) return;
  auto packet = e2ee::SealBackupKeys(d.user_, d.id_.Device, *d.sig_, *d.id_.Backup, to);
  if (!packet.ok()) {
    d.debug("e2ee: backup keys not sealed", {log::err(packet.error())});
    return;
  }
  a.sends.push_back(E2EESend{d.user_, "e2e_bkey", bytesCopy(e2ee::toJsonText(*packet))});
}

std::optional<e2ee::BackupSecret> ForBackup::openBackupKeys(const frame::MessageHeader& header,
                                                            std::span<const uint8_t> body) {
  KeyDirectory& d = directory_;
  KeysQueue::Turn turn(d.queue_);
  if (header.SenderID != d.user_ || !d.own_) return std::nullopt;
  auto packet = e2ee::fromJsonText<e2ee::BackupKeysPacket>(textOf(body));
  if (!packet.ok() || packet->Device == d.id_.Device) return std::nullopt;
  const e2ee::Device* sender = d.own_->Device(packet->Device);
  if (sender == nullptr) return std::nullopt;
  auto secret = packet->Open(d.user_, sender->Sig, d.id_.Device, *d.kem_);
  if (!secret.ok()) {
    if (!errors::is(secret.error(), e2ee::ErrNoEntry)) {
      d.debug("e2ee: backup keys refused", {log::err(secret.error())});
    }
    return std::nullopt;
  }
  return std::move(*secret);
}

Status ForBackup::adoptBackup(const e2ee::Backup& record, e2ee::BackupSecret secret,
                              uint64_t version, KeysActions& a) {
  KeyDirectory& d = directory_;
  auto key = e2ee::SigningKeyFromSeed(record.Seed);
  if (!key.ok()) return key.error();
  {
    KeysQueue::Turn turn(d.queue_);
    if (Status s = d.adoptAccountKey(*key, a); !s.ok()) return s;
    for (const auto& v : record.Verified) d.id_.Restored[v.User] = v.AccountKey;
    d.id_.Backup = std::move(secret);
    d.id_.BackupVer = version;
    d.id_.BackupOff = false;
  }
  // The chat keys after the directory's step, and stored before the identity
  // that says the backup was taken; the group keys go to the group epochs
  // later.
  sealing_.adopt(record.Entries, a);
  a.groupKeys.push_back({record.Entries, std::nullopt});
  KeysQueue::Turn turn(d.queue_);
  d.noteSave(d.saveIdentity(), "identity");
  return okStatus();
}

void ForBackup::carryOut(KeysActions a) { directory_.runner_.carryOut(std::move(a)); }

}  // namespace kandro::client
