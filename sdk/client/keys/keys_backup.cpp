// Key backup upload: the one backup operation that may run at a time, the
// debounced upload after key changes, the read-merge-seal-put exchange over
// the keys frame, the dispatch of every backup answer and the refusals.
#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;

bool DeviceKeyManager::isBackupPurpose(const std::string& kind) {
  return kind == "backup_read" || kind == "backup_put" || kind == "codeword_read" ||
         kind == "codeword_set" || kind == "restore";
}

std::string DeviceKeyManager::backupState() const {
  std::lock_guard lk(mu_);
  return backupStateLocked();
}

std::string DeviceKeyManager::backupStateLocked() const {
  if (!id_.Backup) return "none";
  if (id_.BackupOff) return "off";
  if (backupBlocked_) return "stale";
  return "on";
}

bool DeviceKeyManager::holdsBackupSecret() const {
  std::lock_guard lk(mu_);
  return id_.Backup.has_value() || id_.BackupNext.has_value();
}

void DeviceKeyManager::scheduleBackup() {
  if (!id_.Backup || id_.BackupOff || backupBlocked_ || !account_ || stopped_ ||
      backupTimer_ != 0) {
    return;
  }
  backupTimer_ = timers_.schedule(kBackupDelay, [this] {
    KeysActions a;
    {
      std::lock_guard lk(mu_);
      backupTimer_ = 0;
      if (stopped_) return;
      startUpload(a);
    }
    run(std::move(a));
  });
}

void DeviceKeyManager::startUpload(KeysActions& a) {
  if (backupFlow_) {
    backupAgain_ = true;
    return;
  }
  if (!id_.Backup || id_.BackupOff || backupBlocked_ || !account_) return;
  backupFlow_ = BackupFlow::of("upload");
  readBackup(id_.Backup->Auth, "backup_read", a);
}

void DeviceKeyManager::readBackup(const e2ee::Bytes& auth, const std::string& purpose,
                                  KeysActions& a) {
  frame::KeysRequest req;
  req.Op = "backup_get";
  req.CodewordAuth = auth.String();
  sendBackupRequest(std::move(req), purpose, a);
}

void DeviceKeyManager::sendBackupRequest(frame::KeysRequest req, const std::string& purpose,
                                         KeysActions& a) {
  req.ReqID = send_->newKeysRequestId();
  pending_[req.ReqID] = purpose;
  if (backupFlow_) {
    backupFlow_->reqID = req.ReqID;
    backupFlow_->serial = ++backupSerial_;
    // The service may never answer: the operation then ends at the limit,
    // so that later uploads, codeword changes and restores can run.
    timers_.schedule(kBackupAnswerLimit, [this, serial = backupFlow_->serial] {
      KeysActions later;
      {
        std::lock_guard lk(mu_);
        if (stopped_ || !backupFlow_ || backupFlow_->serial != serial) return;
        backupUnanswered(serial);
        backupEvent("failed", 0, later);
        if (backupAgain_) {
          backupAgain_ = false;
          scheduleBackup();
        }
      }
      run(std::move(later));
    });
  }
  a.asks.push_back(KeysActions::Ask{"backup", {}, 0, std::move(req)});
}

void DeviceKeyManager::backupUnanswered(uint64_t serial) {
  debug("e2ee: backup request unanswered",
        {log::str("kind", backupFlow_->kind), log::uinteger("serial", serial)});
  pending_.erase(backupFlow_->reqID);
  endBackupFlow();
}

void DeviceKeyManager::endBackupFlow() {
  backupFlow_.reset();
  backupIdle_.notify_all();
}

void DeviceKeyManager::backupEvent(const std::string& event, int64_t value, KeysActions& a) {
  debug("e2ee: backup event", {log::str("event", event), log::integer("value", value)});
  if (wiring_.onBackup)
    a.calls.push_back([cb = wiring_.onBackup, event, value] { cb(event, value); });
}

DeviceKeyManager::StoredBackup DeviceKeyManager::openStored(const std::string& stored,
                                                            const e2ee::Bytes& key) {
  if (stored.empty() || stored == "null") return {std::nullopt, 0, true};
  auto sealed = e2ee::fromJsonText<e2ee::SealedBackup>(stored, kandro::json::kLargeDocumentLimits);
  if (!sealed.ok()) return {std::nullopt, 0, false};
  auto opened = sealed->Open(user_, key);
  if (!opened.ok()) return {std::nullopt, sealed->Version, false};
  return {std::move(*opened), sealed->Version, true};
}

Result<std::string> DeviceKeyManager::sealBackup(const e2ee::Backup& record,
                                                 const e2ee::Bytes& key) {
  auto sealed = record.Seal(user_, key);
  if (!sealed.ok()) return sealed.error();
  return e2ee::toJsonText(*sealed);
}

void DeviceKeyManager::handleBackup(const std::string& purpose, const frame::KeysResponse& ans,
                                    KeysActions& a) {
  if (!backupFlow_ || backupFlow_->reqID != ans.ReqID) return;  // ended meanwhile
  if (ans.Op == "error") {
    backupRefused(purpose, ans, a);
    return;
  }
  if (purpose == "restore") {
    finishRestore(ans.Backup.text, a);
  } else if (purpose == "backup_put") {
    id_.BackupVer = backupFlow_->version;
    noteSave(saveIdentity(), "identity");
    endBackupFlow();
    backupEvent("uploaded", 0, a);
    if (backupAgain_) {
      backupAgain_ = false;
      scheduleBackup();
    }
  } else if (purpose == "codeword_set") {
    codewordConfirmed(a);
  } else if (purpose == "backup_read" || purpose == "codeword_read") {
    backupRead(purpose, ans, a);
  }
}

void DeviceKeyManager::backupRead(const std::string& purpose, const frame::KeysResponse& ans,
                                  KeysActions& a) {
  StoredBackup stored;
  if (id_.Backup) stored = openStored(ans.Backup.text, id_.Backup->Key);
  if (!stored.ok && purpose == "backup_read") {
    endBackupFlow();
    if (!tryNextSecret(a)) {
      backupBlocked_ = true;
      backupEvent("key_changed", 0, a);
    }
    return;
  }
  if (!stored.ok) stored.record.reset();  // a changed codeword: nothing to carry over
  const uint64_t v = std::max(stored.version, id_.BackupVer);
  backupFlow_->version = v + 1;
  auto record = backupOf(stored.record ? &*stored.record : nullptr, v + 1);
  if (!record.ok()) {
    debug("e2ee: backup not built", {log::err(record.error())});
    endBackupFlow();
    return;
  }
  if (purpose == "codeword_read") {
    sendCodewordSet(*record, a);
    return;
  }
  auto sealed = sealBackup(*record, id_.Backup->Key);
  if (!sealed.ok()) {
    endBackupFlow();
    return;
  }
  frame::KeysRequest req;
  req.Op = "backup_put";
  req.Backup.text = std::move(*sealed);
  req.CodewordAuth = id_.Backup->Auth.String();
  sendBackupRequest(std::move(req), "backup_put", a);
}

void DeviceKeyManager::backupRefused(const std::string& purpose, const frame::KeysResponse& ans,
                                     KeysActions& a) {
  const std::string kind = backupFlow_->kind;
  const bool retried = backupFlow_->retried;
  endBackupFlow();
  const std::string& err = ans.Error;
  auto keyChanged = [&] {
    if (tryNextSecret(a)) return;
    backupBlocked_ = true;
    backupEvent("key_changed", 0, a);
  };
  if (err == "stale") {
    if (kind == "upload" && !retried && id_.Backup) {
      backupFlow_ = BackupFlow::of("upload");
      backupFlow_->retried = true;
      readBackup(id_.Backup->Auth, "backup_read", a);
    }
  } else if (err == "too_large" || err == "codeword_old") {
    backupEvent(err, 0, a);
  } else if (err == "key_changed") {
    keyChanged();
  } else if (err == "invalid_codeword") {
    if (purpose == "restore") {
      backupEvent("invalid_codeword", 0, a);
    } else if (purpose == "codeword_read") {
      backupBlocked_ = true;
      backupEvent("key_changed", 0, a);
    } else {
      keyChanged();
    }
  } else if (err == "password_required" || err == "invalid_password") {
    id_.BackupNext.reset();
    noteSave(saveIdentity(), "identity");
    backupEvent(err, ans.RetryAfter, a);
  } else if (err == "too_many_attempts") {
    backupEvent(err, ans.RetryAfter, a);
  } else {
    if (purpose == "codeword_set") {
      id_.BackupNext.reset();
      noteSave(saveIdentity(), "identity");
    }
    backupEvent("failed", 0, a);
  }
}

bool DeviceKeyManager::tryNextSecret(KeysActions& a) {
  if (!id_.BackupNext) return false;
  id_.Backup = std::move(id_.BackupNext);
  id_.BackupNext.reset();
  backupBlocked_ = false;
  noteSave(saveIdentity(), "identity");
  startUpload(a);
  return true;
}

Result<e2ee::Backup> DeviceKeyManager::backupOf(const e2ee::Backup* previous, uint64_t version) {
  if (!account_) return ErrNoAccountKey;
  e2ee::Backup record;
  record.Version = version;
  record.Seed = e2ee::Bytes(account_->Seed().span());
  BackupEntries entries;
  if (previous && e2ee::constantTimeEqual(previous->Seed, record.Seed)) {
    for (const auto& e : previous->Entries) entries.add(e);
  }
  auto own = historyEntries();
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

}  // namespace kandro::client
