// Backup restore and codeword (see key_backup.h): taking a codeword's secret
// into use, changing the codeword (re-sealing the stored backup under the new
// one), switching automatic backup, restoring the account, chat and group
// keys, and handing the secret to the account's other devices.
#include "sdk/client/keys/key_backup.h"
#include "sdk/client/keys/key_manager.h"

namespace kandro::client {

void KeyBackup::useCodeword(e2ee::BackupSecret secret) {
  KeysQueue::Turn turn(queue_);
  takeIntoUse(std::move(secret));
}

void KeyBackup::takeIntoUse(e2ee::BackupSecret secret) {
  noteSecrets([&secret](BackupSecrets& s) {
    s.current = std::move(secret);
    s.next.reset();
    s.off = false;
  });
  blocked_ = false;
  scheduleLocked();
}

Status KeyBackup::setCodeword(e2ee::BackupSecret secret, const std::string& password) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    if (!directory_.backupStanding().account) return ErrNoAccountKey;
    if (flow_) return ErrBackupRunning;
    if (Status s = directory_.changeBackupSecrets([&secret](BackupSecrets& s) { s.next = secret; });
        !s.ok()) {
      return s;
    }
    flow_ = Flow::of("codeword", std::move(secret));
    flow_->password = password;
    const BackupSecrets now = directory_.backupStanding().secrets;
    if (now.current && !now.off) {
      read(now.current->Auth, "codeword_read", a);
    } else {
      flow_->version = now.version + 1;
      auto record = directory_.backupRecord(nullptr, flow_->version);
      if (record.ok()) {
        sendCodewordSet(*record, a);
      } else {
        end();
      }
    }
  }
  carryOut(std::move(a));
  return okStatus();
}

void KeyBackup::sendCodewordSet(const e2ee::Backup& record, Actions& a) {
  auto sealed = seal(record, flow_->secret->Key);
  if (!sealed.ok()) {
    end();
    return;
  }
  frame::KeysRequest req;
  req.Op = "codeword_set";
  req.Password = flow_->password;
  req.Backup.text = std::move(*sealed);
  req.CodewordAuth = flow_->secret->Auth.String();
  send(std::move(req), "codeword_set", a);
}

void KeyBackup::codewordConfirmed(Actions& a) {
  std::optional<e2ee::BackupSecret> secret = std::move(flow_->secret);
  const uint64_t version = flow_->version;
  noteSecrets([&](BackupSecrets& s) {
    s.current = std::move(secret);
    s.next.reset();
    s.version = version;
    s.off = false;
  });
  blocked_ = false;
  end();
  directory_.sendBackupKeys(a.keys);
  event("codeword_set", 0, a);
}

Status KeyBackup::setOn(bool on) {
  frame::KeysRequest off;
  {
    KeysQueue::Turn turn(queue_);
    if (Status s = directory_.changeBackupSecrets([on](BackupSecrets& s) { s.off = !on; });
        !s.ok()) {
      return s;
    }
    if (on) {
      scheduleLocked();
      return okStatus();
    }
    off.Op = "backup_delete";
    off.ReqID = send_->newKeysRequestId();
  }
  return send_->sendKeysRequestAs(off);
}

Status KeyBackup::restore(e2ee::BackupSecret secret) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    if (!directory_.backupStanding().waitsForLink) return ErrRestoreNotWaiting;
    if (flow_) return ErrBackupRunning;
    flow_ = Flow::of("restore", std::move(secret));
    read(flow_->secret->Auth, "restore", a);
  }
  carryOut(std::move(a));
  return okStatus();
}

void KeyBackup::finishRestore(const std::string& stored, Actions& a) {
  e2ee::BackupSecret secret = std::move(*flow_->secret);
  end();
  if (stored.empty() || stored == "null") {
    event("none", 0, a);
    return;
  }
  Stored opened = openStored(stored, secret.Key);
  if (!opened.ok || !opened.record) {
    event("invalid_codeword", 0, a);
    return;
  }
  if (!directory_.adoptBackup(*opened.record, std::move(secret), opened.version, a.keys).ok()) {
    event("failed", 0, a);
    return;
  }
  event("restored", 0, a);
}

void KeyBackup::takeKeys(const frame::MessageHeader& header, std::span<const uint8_t> body) {
  KeysQueue::Turn turn(queue_);
  auto secret = directory_.openBackupKeys(header, body);
  if (secret) takeIntoUse(std::move(*secret));
}

}  // namespace kandro::client
