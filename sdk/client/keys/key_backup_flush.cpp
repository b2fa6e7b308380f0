// The backup flush before a sign-out (see key_backup.h): the debounced upload
// runs at once, so that the key changes of the last seconds reach the service
// before the session ends and the device forgets its keys.
#include "sdk/client/keys/key_backup.h"

namespace kandro::client {

bool KeyBackup::flush(concurrency::Duration limit) {
  std::unique_lock lk(mu_);
  const bool due = timer_ != 0 || again_;
  if (stopped_ || (!due && !flow_)) return !stopped_;
  // The limit runs on the timers' clock; its timer only wakes the wait.
  auto expired = std::make_shared<bool>(false);
  const auto limitTimer = timers_.schedule(limit, [this, expired] {
    std::lock_guard g(mu_);
    *expired = true;
    idle_.notify_all();
  });
  bool idle = false;
  while (!stopped_ && !*expired) {
    if (flow_) {
      // An operation in flight (an upload, a codeword change, a restore)
      // ends with its answer, a refusal or its own answer limit.
      idle_.wait(lk);
      continue;
    }
    if (timer_ == 0 && !again_) {
      idle = true;
      break;
    }
    if (timer_ != 0) timers_.cancel(timer_);
    timer_ = 0;
    again_ = false;
    Actions a;
    startUpload(a);
    if (!flow_) {
      idle = true;  // nothing may be uploaded (no secret, blocked, off)
      break;
    }
    debug("e2ee: backup flushed before the session ends", {});
    lk.unlock();
    carryOut(std::move(a));
    lk.lock();
  }
  timers_.cancel(limitTimer);
  return idle;
}

}  // namespace kandro::client
