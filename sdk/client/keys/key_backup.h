// KeyBackup: the account's key backup on the service. One backup operation
// runs at a time (an upload, a codeword change or a restore); key changes
// start a debounced upload; every backup answer and refusal is taken here,
// and the backup secret is handed to and taken from the account's other
// devices.
//
// The backup secrets are kept in the device identity, and the account key,
// the chat and group keys and the records belong to the key manager's
// directory: the part reaches them through BackupDirectory. The secrets are
// changed only in this part's steps (a link's adoption on a device without
// the account key aside, where no upload and no codeword change can run).
//
// Thread safety: every operation may be called from any thread. The running
// operation, its requests, the upload timer and the blocked mark live on the
// key manager's serial queue: each operation is one step on it, within which
// the BackupDirectory calls it makes are parts of that step. Requests,
// events and the directory's work are carried out after it; a flush waits
// for an operation to end off the queue. Timers run on the manager's
// TimerQueue; their bodies take their own step.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/e2ee/backup.h"
#include "pkg/e2ee/backup_secret.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/keys/keys_actions.h"
#include "sdk/client/keys/keys_backup.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_queue.h"

namespace kandro::client {

// The backup fields of the device identity.
struct BackupSecrets {
  std::optional<e2ee::BackupSecret> current;  // in use
  std::optional<e2ee::BackupSecret> next;     // waiting for the service's word
  bool off = false;
  uint64_t version = 0;  // of the last backup stored
};

// What the backup asks of the directory; each call is a step of the
// directory (within one of the backup's, a part of it) and adds the work it
// decided to `a` where it has one.
// The backup's view of this device.
struct BackupStanding {
  BackupSecrets secrets;
  bool account = false;       // the account key is held
  bool waitsForLink = false;  // "needs_link" with an own record
};

class BackupDirectory {
 public:
  virtual BackupStanding backupStanding() = 0;
  // Changes the secrets and stores the identity; the store's answer.
  virtual Status changeBackupSecrets(const std::function<void(BackupSecrets&)>& change) = 0;
  // The record to store: the account seed, the chat and group keys merged
  // with `previous` (when it holds the same seed) and the verified peers.
  virtual Result<e2ee::Backup> backupRecord(const e2ee::Backup* previous, uint64_t version) = 0;
  // The secret in use sealed to the account's other devices ("e2e_bkey").
  virtual void sendBackupKeys(KeysActions& a) = 0;
  // The secret another listed own device sealed to this one, if it opens.
  virtual std::optional<e2ee::BackupSecret> openBackupKeys(const frame::MessageHeader& header,
                                                           std::span<const uint8_t> body) = 0;
  // Takes a restored backup's account key, keys and verified peers into use
  // with its secret; an error when the account key is refused.
  virtual Status adoptBackup(const e2ee::Backup& record, e2ee::BackupSecret secret,
                             uint64_t version, KeysActions& a) = 0;
  // Carries out what the directory decided; called after the step.
  virtual void carryOut(KeysActions a) = 0;

 protected:
  ~BackupDirectory() = default;
};

class KeyBackup {
 public:
  struct Wiring {
    std::function<void(std::function<void()>)> async;  // empty: run at once
    // Backup events (event, value).
    std::function<void(const std::string& event, int64_t value)> onBackup;
  };

  KeyBackup(std::string user, BackupDirectory& directory, std::shared_ptr<KeysSender> sender,
            concurrency::TimerQueue& timers, const KeysQueue& queue,
            std::shared_ptr<logger::Logger> logger, Wiring wiring);
  KeyBackup(const KeyBackup&) = delete;
  KeyBackup& operator=(const KeyBackup&) = delete;

  // The backup state ("none", "off", "stale", "on").
  std::string state();
  // A backup secret is held (in use or waiting for the service's word).
  bool holdsSecret();
  // Takes a codeword's secret into use.
  void useCodeword(e2ee::BackupSecret secret);
  // A codeword change; the password goes only to the service.
  Status setCodeword(e2ee::BackupSecret secret, const std::string& password);
  // Restores on a device that waits to be linked.
  Status restore(e2ee::BackupSecret secret);
  // Automatic backup on or off.
  Status setOn(bool on);
  // Key changes: an upload starts kBackupDelay after the first of a burst.
  void schedule();
  // Takes a backup answer; false when it answers no backup request.
  bool take(const frame::KeysResponse& ans);
  // An incoming "e2e_bkey" message (the secret from another own device).
  void takeKeys(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // Before the session ends (key_backup_flush.cpp): runs an upload that
  // waits for its timer or is due now, and waits until no backup operation
  // runs and none is due, at most `limit` on the timers' clock. False when
  // the limit came first or the part stopped. Not from a timer body or the
  // thread that hands answers in.
  bool flush(concurrency::Duration limit);
  // Ends the timer for good and wakes a flush.
  void stop();

 private:
  // Holds the account password of a codeword change: it is never copied,
  // and the password is wiped when the flow ends.
  struct Flow {
    std::string kind;  // "upload", "restore" or "codeword"
    std::optional<e2ee::BackupSecret> secret;
    std::string password;  // set in place, after the flow is stored
    uint64_t version = 0;
    bool retried = false;
    std::string reqID;    // the request waiting for its answer
    uint64_t serial = 0;  // of that request, for its answer limit

    Flow() = default;
    Flow(const Flow&) = delete;
    Flow& operator=(const Flow&) = delete;
    Flow(Flow&&) = default;
    Flow& operator=(Flow&&) = default;
    ~Flow() { e2ee::wipe({reinterpret_cast<uint8_t*>(password.data()), password.size()}); }

    static Flow of(std::string kind, std::optional<e2ee::BackupSecret> secret = {}) {
      Flow f;
      f.kind = std::move(kind);
      f.secret = std::move(secret);
      return f;
    }
  };
  struct Stored {
    std::optional<e2ee::Backup> record;
    uint64_t version = 0;
    bool ok = false;
  };
  // Work decided in a step: the backup requests, sent first, then the
  // directory's work with the events.
  struct Actions {
    std::vector<frame::KeysRequest> requests;
    KeysActions keys;
  };
  void carryOut(Actions a);
  void debug(std::string_view message, std::initializer_list<logger::Field> fields = {});

  // All below: within a step.
  // Wakes a flush that waits for the running operation to end.
  void wakeFlush();
  std::string stateLocked();
  void scheduleLocked();
  void startUpload(Actions& a);
  void read(const e2ee::Bytes& auth, const std::string& purpose, Actions& a);
  void send(frame::KeysRequest req, const std::string& purpose, Actions& a);
  void end();
  void unanswered(uint64_t serial);
  void sendFailed(const std::string& id, const Error& err);
  void answer(const std::string& purpose, const frame::KeysResponse& ans, Actions& a);
  void readAnswer(const std::string& purpose, const frame::KeysResponse& ans, Actions& a);
  void refused(const std::string& purpose, const frame::KeysResponse& ans, Actions& a);
  bool tryNextSecret(Actions& a);
  void event(const std::string& event, int64_t value, Actions& a);
  Stored openStored(const std::string& stored, const e2ee::Bytes& key);
  Result<std::string> seal(const e2ee::Backup& record, const e2ee::Bytes& key);
  void sendCodewordSet(const e2ee::Backup& record, Actions& a);
  void codewordConfirmed(Actions& a);
  void finishRestore(const std::string& stored, Actions& a);
  // A secret in use from now on (a codeword's, or another own device's):
  // the waiting one is dropped, backup is on, and an upload is scheduled.
  void takeIntoUse(e2ee::BackupSecret secret);
  // Changes the secrets; a failed store is logged and passed over.
  void noteSecrets(const std::function<void(BackupSecrets&)>& change);

  const std::string user_;
  BackupDirectory& directory_;
  const std::shared_ptr<KeysSender> send_;
  concurrency::TimerQueue& timers_;
  const std::shared_ptr<logger::Logger> logger_;
  const Wiring wiring_;

  const KeysQueue& queue_;
  // On queue_.
  std::optional<Flow> flow_;
  // The backup requests sent and not answered, by request id: their purpose.
  std::map<std::string, std::string> pending_;
  concurrency::TimerQueue::TimerId timer_ = 0;
  bool again_ = false;
  bool blocked_ = false;
  bool stopped_ = false;
  uint64_t serial_ = 0;
  // Released (and replaced) when an operation ends, at stop and at a flush's
  // limit.
  concurrency::Signal idle_;
};

}  // namespace kandro::client
