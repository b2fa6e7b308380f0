// The backup flush before a sign-out: the debounced upload runs at once, so
// that the key changes of the last seconds reach the service before the
// session ends and the device forgets its keys.
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

bool DeviceKeyManager::flushBackup(concurrency::Duration limit) {
  std::unique_lock lk(mu_);
  const bool due = backupTimer_ != 0 || backupAgain_;
  if (stopped_ || (!due && !backupFlow_)) return !stopped_;
  // The limit runs on the manager's clock; its timer only wakes the wait.
  auto expired = std::make_shared<bool>(false);
  const auto limitTimer = timers_.schedule(limit, [this, expired] {
    std::lock_guard g(mu_);
    *expired = true;
    backupIdle_.notify_all();
  });
  bool idle = false;
  while (!stopped_ && !*expired) {
    if (backupFlow_) {
      // An operation in flight (an upload, a codeword change, a restore)
      // ends with its answer, a refusal or its own answer limit.
      backupIdle_.wait(lk);
      continue;
    }
    if (backupTimer_ == 0 && !backupAgain_) {
      idle = true;
      break;
    }
    if (backupTimer_ != 0) timers_.cancel(backupTimer_);
    backupTimer_ = 0;
    backupAgain_ = false;
    KeysActions a;
    startUpload(a);
    if (!backupFlow_) {
      idle = true;  // nothing may be uploaded (no secret, blocked, off)
      break;
    }
    debug("e2ee: backup flushed before the session ends", {});
    lk.unlock();
    run(std::move(a));
    lk.lock();
  }
  timers_.cancel(limitTimer);
  return idle;
}

}  // namespace kandro::client
