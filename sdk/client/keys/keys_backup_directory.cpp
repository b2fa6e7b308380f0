// The directory's side of the key backup: the backup secrets kept in the
// device identity, the record to store (account seed, chat and group keys,
// verified peers), the secret handed between own devices, and a restored
// backup taken into use.
#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

BackupStanding DeviceKeyManager::backupStanding() {
  std::lock_guard lk(mu_);
  BackupStanding s;
  s.secrets = BackupSecrets{id_.Backup, id_.BackupNext, id_.BackupOff, id_.BackupVer};
  s.account = account_.has_value();
  s.waitsForLink = state_ == kStateNeedsLink && own_.has_value();
  return s;
}

Status DeviceKeyManager::changeBackupSecrets(const std::function<void(BackupSecrets&)>& change) {
  std::lock_guard lk(mu_);
  BackupSecrets s{std::move(id_.Backup), std::move(id_.BackupNext), id_.BackupOff, id_.BackupVer};
  change(s);
  id_.Backup = std::move(s.current);
  id_.BackupNext = std::move(s.next);
  id_.BackupOff = s.off;
  id_.BackupVer = s.version;
  return saveIdentity();
}

Result<e2ee::Backup> DeviceKeyManager::backupRecord(const e2ee::Backup* previous,
                                                    uint64_t version) {
  {
    std::lock_guard lk(mu_);
    if (!account_) return ErrNoAccountKey;
  }
  // The keys are read before mu_: the direct sealing's lock comes first.
  auto own = sealing_.historyEntries(epochs_.packets().groupEntries());
  std::lock_guard lk(mu_);
  if (!account_) return ErrNoAccountKey;
  e2ee::Backup record;
  record.Version = version;
  record.Seed = e2ee::Bytes(account_->Seed().span());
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
  std::vector<std::string> users;
  for (const auto& [u, _] : peers_) users.push_back(u);
  for (const auto& u : users) {
    auto p = peer(u);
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

void DeviceKeyManager::sendBackupKeys(KeysActions& a) {
  std::lock_guard lk(mu_);
  if (!own_ || !id_.Backup) return;
  std::vector<e2ee::Recipient> to;
  for (const auto& d : own_->Devices) {
    if (d.ID == id_.Device) continue;
    to.push_back(e2ee::Recipient{user_, d.ID, d.KEM});
  }
  if (to.empty()) return;
  auto packet = e2ee::SealBackupKeys(user_, id_.Device, *sig_, *id_.Backup, to);
  if (!packet.ok()) {
    debug("e2ee: backup keys not sealed", {log::err(packet.error())});
    return;
  }
  a.sends.push_back(E2EESend{user_, "e2e_bkey", bytesCopy(e2ee::toJsonText(*packet))});
}

std::optional<e2ee::BackupSecret> DeviceKeyManager::openBackupKeys(
    const frame::MessageHeader& header, std::span<const uint8_t> body) {
  std::lock_guard lk(mu_);
  if (header.SenderID != user_ || !own_) return std::nullopt;
  auto packet = e2ee::fromJsonText<e2ee::BackupKeysPacket>(textOf(body));
  if (!packet.ok() || packet->Device == id_.Device) return std::nullopt;
  const e2ee::Device* sender = own_->Device(packet->Device);
  if (sender == nullptr) return std::nullopt;
  auto secret = packet->Open(user_, sender->Sig, id_.Device, *kem_);
  if (!secret.ok()) {
    if (!errors::is(secret.error(), e2ee::ErrNoEntry)) {
      debug("e2ee: backup keys refused", {log::err(secret.error())});
    }
    return std::nullopt;
  }
  return std::move(*secret);
}

Status DeviceKeyManager::adoptBackup(const e2ee::Backup& record, e2ee::BackupSecret secret,
                                     uint64_t version, KeysActions& a) {
  auto key = e2ee::SigningKeyFromSeed(record.Seed);
  if (!key.ok()) return key.error();
  {
    std::lock_guard lk(mu_);
    if (Status s = adoptAccountKey(*key, a); !s.ok()) return s;
    for (const auto& v : record.Verified) id_.Restored[v.User] = v.AccountKey;
    id_.Backup = std::move(secret);
    id_.BackupVer = version;
    id_.BackupOff = false;
  }
  // The chat keys after mu_, and stored before the identity that says the
  // backup was taken; the group keys go to the group epochs later.
  sealing_.adopt(record.Entries, a);
  a.groupKeys.push_back({record.Entries, std::nullopt});
  std::lock_guard lk(mu_);
  noteSave(saveIdentity(), "identity");
  return okStatus();
}

}  // namespace kandro::client
