// Key backup upload (see key_backup.h): the one backup operation that may run
// at a time, the debounced upload after key changes, the read-merge-seal-put
// exchange over the keys frame, the dispatch of every backup answer and the
// refusals.
#include "sdk/client/keys/key_backup.h"

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/async_calls.h"

namespace kandro::client {

namespace log = kandro::logger;

KeyBackup::KeyBackup(std::string user, BackupDirectory& directory,
                     std::shared_ptr<KeysSender> sender, concurrency::TimerQueue& timers,
                     const KeysQueue& queue, std::shared_ptr<logger::Logger> logger, Wiring wiring)
    : user_(std::move(user)),
      directory_(directory),
      send_(std::move(sender)),
      timers_(timers),
      logger_(std::move(logger)),
      wiring_(std::move(wiring)),
      queue_(queue) {}

void KeyBackup::debug(std::string_view message, std::initializer_list<log::Field> fields) {
  if (logger_) logger_->debug(message, fields);
}

void KeyBackup::carryOut(Actions a) {
  runCalls(wiring_.async, a.keys.calls);
  a.keys.calls.clear();
  for (auto& req : a.requests) {
    Status s = send_->sendKeysRequestAs(req);
    if (s.ok()) continue;
    KeysQueue::Turn turn(queue_);
    sendFailed(req.ReqID, s);
  }
  directory_.carryOut(std::move(a.keys));
}

std::string KeyBackup::state() {
  KeysQueue::Turn turn(queue_);
  return stateLocked();
}

bool KeyBackup::holdsSecret() {
  const BackupSecrets s = directory_.backupStanding().secrets;
  return s.current.has_value() || s.next.has_value();
}

std::string KeyBackup::stateLocked() {
  const BackupSecrets s = directory_.backupStanding().secrets;
  if (!s.current) return "none";
  if (s.off) return "off";
  if (blocked_) return "stale";
  return "on";
}

void KeyBackup::stop() {
  KeysQueue::Turn turn(queue_);
  stopped_ = true;
  if (timer_ != 0) timers_.cancel(timer_);
  timer_ = 0;
  wakeFlush();
}

void KeyBackup::wakeFlush() {
  idle_.release();
  idle_ = concurrency::Signal();
}

void KeyBackup::schedule() {
  KeysQueue::Turn turn(queue_);
  scheduleLocked();
}

void KeyBackup::scheduleLocked() {
  if (stopped_ || blocked_ || timer_ != 0) return;
  const BackupStanding now = directory_.backupStanding();
  if (!now.secrets.current || now.secrets.off || !now.account) return;
  timer_ = timers_.schedule(kBackupDelay, [this] {
    Actions a;
    {
      KeysQueue::Turn turn(queue_);
      timer_ = 0;
      if (stopped_) return;
      startUpload(a);
    }
    carryOut(std::move(a));
  });
}

void KeyBackup::startUpload(Actions& a) {
  if (flow_) {
    again_ = true;
    return;
  }
  if (blocked_) return;
  const BackupStanding now = directory_.backupStanding();
  if (!now.secrets.current || now.secrets.off || !now.account) return;
  flow_ = Flow::of("upload");
  read(now.secrets.current->Auth, "backup_read", a);
}

void KeyBackup::read(const e2ee::Bytes& auth, const std::string& purpose, Actions& a) {
  frame::KeysRequest req;
  req.Op = "backup_get";
  req.CodewordAuth = auth.String();
  send(std::move(req), purpose, a);
}

void KeyBackup::send(frame::KeysRequest req, const std::string& purpose, Actions& a) {
  req.ReqID = send_->newKeysRequestId();
  pending_[req.ReqID] = purpose;
  if (flow_) {
    flow_->reqID = req.ReqID;
    flow_->serial = ++serial_;
    // The service may never answer: the operation then ends at the limit,
    // so that later uploads, codeword changes and restores can run.
    timers_.schedule(kBackupAnswerLimit, [this, serial = flow_->serial] {
      Actions later;
      {
        KeysQueue::Turn turn(queue_);
        if (stopped_ || !flow_ || flow_->serial != serial) return;
        unanswered(serial);
        event("failed", 0, later);
        if (again_) {
          again_ = false;
          scheduleLocked();
        }
      }
      carryOut(std::move(later));
    });
  }
  a.requests.push_back(std::move(req));
}

void KeyBackup::unanswered(uint64_t serial) {
  debug("e2ee: backup request unanswered",
        {log::str("kind", flow_->kind), log::uinteger("serial", serial)});
  pending_.erase(flow_->reqID);
  end();
}

void KeyBackup::sendFailed(const std::string& id, const Error& err) {
  // A request whose operation ended meanwhile was forgotten with it.
  if (pending_.erase(id) == 0) return;
  // The operation ends; the next trigger starts a new one.
  debug("e2ee: backup request not sent", {log::err(err)});
  if (flow_ && flow_->reqID == id) end();
}

void KeyBackup::end() {
  flow_.reset();
  wakeFlush();
}

void KeyBackup::event(const std::string& event, int64_t value, Actions& a) {
  debug("e2ee: backup event", {log::str("event", event), log::integer("value", value)});
  if (wiring_.onBackup)
    a.keys.calls.push_back([cb = wiring_.onBackup, event, value] { cb(event, value); });
}

void KeyBackup::noteSecrets(const std::function<void(BackupSecrets&)>& change) {
  if (Status s = directory_.changeBackupSecrets(change); !s.ok()) {
    debug("e2ee: key store save failed", {log::str("what", "identity"), log::err(s)});
  }
}

KeyBackup::Stored KeyBackup::openStored(const std::string& stored, const e2ee::Bytes& key) {
  if (stored.empty() || stored == "null") return {std::nullopt, 0, true};
  auto sealed = e2ee::fromJsonText<e2ee::SealedBackup>(stored, kandro::json::kLargeDocumentLimits);
  if (!sealed.ok()) return {std::nullopt, 0, false};
  auto opened = sealed->Open(user_, key);
  if (!opened.ok()) return {std::nullopt, sealed->Version, false};
  return {std::move(*opened), sealed->Version, true};
}

Result<std::string> KeyBackup::seal(const e2ee::Backup& record, const e2ee::Bytes& key) {
  auto sealed = record.Seal(user_, key);
  if (!sealed.ok()) return sealed.error();
  return e2ee::toJsonText(*sealed);
}

bool KeyBackup::take(const frame::KeysResponse& ans) {
  Actions a;
  {
    KeysQueue::Turn turn(queue_);
    if (ans.ReqID.empty()) return false;
    auto it = pending_.find(ans.ReqID);
    if (it == pending_.end()) return false;
    const std::string purpose = it->second;
    pending_.erase(it);
    answer(purpose, ans, a);
  }
  carryOut(std::move(a));
  return true;
}

void KeyBackup::answer(const std::string& purpose, const frame::KeysResponse& ans, Actions& a) {
  if (!flow_ || flow_->reqID != ans.ReqID) return;  // ended meanwhile
  if (ans.Op == "error") {
    refused(purpose, ans, a);
    return;
  }
  if (purpose == "restore") {
    finishRestore(ans.Backup.text, a);
  } else if (purpose == "backup_put") {
    const uint64_t version = flow_->version;
    noteSecrets([version](BackupSecrets& s) { s.version = version; });
    end();
    event("uploaded", 0, a);
    if (again_) {
      again_ = false;
      scheduleLocked();
    }
  } else if (purpose == "codeword_set") {
    codewordConfirmed(a);
  } else if (purpose == "backup_read" || purpose == "codeword_read") {
    readAnswer(purpose, ans, a);
  }
}

void KeyBackup::readAnswer(const std::string& purpose, const frame::KeysResponse& ans, Actions& a) {
  const BackupSecrets secrets = directory_.backupStanding().secrets;
  Stored stored;
  if (secrets.current) stored = openStored(ans.Backup.text, secrets.current->Key);
  if (!stored.ok && purpose == "backup_read") {
    end();
    if (!tryNextSecret(a)) {
      blocked_ = true;
      event("key_changed", 0, a);
    }
    return;
  }
  if (!stored.ok) stored.record.reset();  // a changed codeword: nothing to carry over
  const uint64_t v = std::max(stored.version, secrets.version);
  flow_->version = v + 1;
  auto record = directory_.backupRecord(stored.record ? &*stored.record : nullptr, v + 1);
  if (!record.ok()) {
    debug("e2ee: backup not built", {log::err(record.error())});
    end();
    return;
  }
  if (purpose == "codeword_read") {
    sendCodewordSet(*record, a);
    return;
  }
  auto sealed = seal(*record, secrets.current->Key);
  if (!sealed.ok()) {
    end();
    return;
  }
  frame::KeysRequest req;
  req.Op = "backup_put";
  req.Backup.text = std::move(*sealed);
  req.CodewordAuth = secrets.current->Auth.String();
  send(std::move(req), "backup_put", a);
}

void KeyBackup::refused(const std::string& purpose, const frame::KeysResponse& ans, Actions& a) {
  const std::string kind = flow_->kind;
  const bool retried = flow_->retried;
  end();
  const std::string& err = ans.Error;
  auto keyChanged = [&] {
    if (tryNextSecret(a)) return;
    blocked_ = true;
    event("key_changed", 0, a);
  };
  if (err == "stale") {
    const BackupSecrets secrets = directory_.backupStanding().secrets;
    if (kind == "upload" && !retried && secrets.current) {
      flow_ = Flow::of("upload");
      flow_->retried = true;
      read(secrets.current->Auth, "backup_read", a);
    }
  } else if (err == "too_large" || err == "codeword_old") {
    event(err, 0, a);
  } else if (err == "key_changed") {
    keyChanged();
  } else if (err == "invalid_codeword") {
    if (purpose == "restore") {
      event("invalid_codeword", 0, a);
    } else if (purpose == "codeword_read") {
      blocked_ = true;
      event("key_changed", 0, a);
    } else {
      keyChanged();
    }
  } else if (err == "password_required" || err == "invalid_password") {
    noteSecrets([](BackupSecrets& s) { s.next.reset(); });
    event(err, ans.RetryAfter, a);
  } else if (err == "too_many_attempts") {
    event(err, ans.RetryAfter, a);
  } else {
    if (purpose == "codeword_set") noteSecrets([](BackupSecrets& s) { s.next.reset(); });
    event("failed", 0, a);
  }
}

bool KeyBackup::tryNextSecret(Actions& a) {
  if (!directory_.backupStanding().secrets.next) return false;
  noteSecrets([](BackupSecrets& s) {
    s.current = std::move(s.next);
    s.next.reset();
  });
  blocked_ = false;
  startUpload(a);
  return true;
}

}  // namespace kandro::client
