// Backup restore and codeword: taking a codeword's secret into use, changing
// the codeword (re-sealing the stored backup under the new one), switching
// automatic backup, restoring the account, chat and group keys, and handing the
// secret to the account's other devices.
#include "pkg/e2ee/backup_keys_packet.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

void DeviceKeyManager::useCodeword(e2ee::BackupSecret secret) {
  std::lock_guard lk(mu_);
  id_.Backup = std::move(secret);
  id_.BackupNext.reset();
  id_.BackupOff = false;
  backupBlocked_ = false;
  noteSave(saveIdentity(), "identity");
  scheduleBackup();
}

Status DeviceKeyManager::setCodeword(e2ee::BackupSecret secret, const std::string& password) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    if (!account_) return ErrNoAccountKey;
    if (backupFlow_) return ErrBackupRunning;
    id_.BackupNext = secret;
    if (Status s = saveIdentity(); !s.ok()) return s;
    backupFlow_ = BackupFlow::of("codeword", std::move(secret));
    backupFlow_->password = password;
    if (id_.Backup && !id_.BackupOff) {
      readBackup(id_.Backup->Auth, "codeword_read", a);
    } else {
      backupFlow_->version = id_.BackupVer + 1;
      auto record = backupOf(nullptr, backupFlow_->version);
      if (record.ok()) {
        sendCodewordSet(*record, a);
      } else {
        endBackupFlow();
      }
    }
  }
  run(std::move(a));
  return okStatus();
}

void DeviceKeyManager::sendCodewordSet(const e2ee::Backup& record, KeysActions& a) {
  auto sealed = sealBackup(record, backupFlow_->secret->Key);
  if (!sealed.ok()) {
    endBackupFlow();
    return;
  }
  frame::KeysRequest req;
  req.Op = "codeword_set";
  req.Password = backupFlow_->password;
  req.Backup.text = std::move(*sealed);
  req.CodewordAuth = backupFlow_->secret->Auth.String();
  sendBackupRequest(std::move(req), "codeword_set", a);
}

void DeviceKeyManager::codewordConfirmed(KeysActions& a) {
  id_.Backup = std::move(backupFlow_->secret);
  id_.BackupNext.reset();
  id_.BackupVer = backupFlow_->version;
  id_.BackupOff = false;
  backupBlocked_ = false;
  noteSave(saveIdentity(), "identity");
  endBackupFlow();
  sendBackupKeys(a);
  backupEvent("codeword_set", 0, a);
}

Status DeviceKeyManager::setBackupOn(bool on) {
  frame::KeysRequest off;
  {
    std::lock_guard lk(mu_);
    id_.BackupOff = !on;
    if (Status s = saveIdentity(); !s.ok()) return s;
    if (on) {
      scheduleBackup();
      return okStatus();
    }
    off.Op = "backup_delete";
    off.ReqID = send_->newKeysRequestId();
  }
  return send_->sendKeysRequestAs(off);
}

Status DeviceKeyManager::restore(e2ee::BackupSecret secret) {
  KeysActions a;
  {
    std::lock_guard lk(mu_);
    if (state_ != kStateNeedsLink || !own_) return ErrRestoreNotWaiting;
    if (backupFlow_) return ErrBackupRunning;
    backupFlow_ = BackupFlow::of("restore", std::move(secret));
    readBackup(backupFlow_->secret->Auth, "restore", a);
  }
  run(std::move(a));
  return okStatus();
}

void DeviceKeyManager::finishRestore(const std::string& stored, KeysActions& a) {
  e2ee::BackupSecret secret = std::move(*backupFlow_->secret);
  endBackupFlow();
  if (stored.empty() || stored == "null") {
    backupEvent("none", 0, a);
    return;
  }
  StoredBackup opened = openStored(stored, secret.Key);
  if (!opened.ok || !opened.record) {
    backupEvent("invalid_codeword", 0, a);
    return;
  }
  auto key = e2ee::SigningKeyFromSeed(opened.record->Seed);
  if (!key.ok() || !adoptAccountKey(*key, a).ok()) {
    backupEvent("failed", 0, a);
    return;
  }
  releaseHeld(adoptEntries(opened.record->Entries), a);
  groupKeysAdopted(adoptGroupEntries(opened.record->Entries), a);
  for (const auto& v : opened.record->Verified) id_.Restored[v.User] = v.AccountKey;
  id_.Backup = std::move(secret);
  id_.BackupVer = opened.version;
  id_.BackupOff = false;
  noteSave(saveIdentity(), "identity");
  backupEvent("restored", 0, a);
}

void DeviceKeyManager::sendBackupKeys(KeysActions& a) {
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

void DeviceKeyManager::takeBackupKeys(const frame::MessageHeader& header,
                                      std::span<const uint8_t> body) {
  if (header.SenderID != user_ || !own_) return;
  auto packet = e2ee::fromJsonText<e2ee::BackupKeysPacket>(textOf(body));
  if (!packet.ok() || packet->Device == id_.Device) return;
  const e2ee::Device* sender = own_->Device(packet->Device);
  if (sender == nullptr) return;
  auto secret = packet->Open(user_, sender->Sig, id_.Device, *kem_);
  if (!secret.ok()) {
    if (!errors::is(secret.error(), e2ee::ErrNoEntry)) {
      debug("e2ee: backup keys refused", {log::err(secret.error())});
    }
    return;
  }
  id_.Backup = std::move(*secret);
  id_.BackupNext.reset();
  id_.BackupOff = false;
  backupBlocked_ = false;
  noteSave(saveIdentity(), "identity");
  scheduleBackup();
}

}  // namespace kandro::client
