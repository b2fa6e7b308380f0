// The backup flush before a sign-out (see key_backup.h): the debounced upload
// runs at once, so that the key changes of the last seconds reach the service
// before the session ends and the device forgets its keys.
#include "sdk/client/keys/key_backup.h"

namespace kandro::client {

bool KeyBackup::flush(concurrency::Duration limit) {
  {
    KeysQueue::Turn turn(queue_);
    const bool due = timer_ != 0 || again_;
    if (stopped_ || (!due && !flow_)) return !stopped_;
  }
  // The limit runs on the timers' clock; its timer only wakes the wait.
  auto expired = std::make_shared<bool>(false);  // on queue_
  const auto limitTimer = timers_.schedule(limit, [this, expired] {
    KeysQueue::Turn turn(queue_);
    *expired = true;
    wakeFlush();
  });
  bool idle = false;
  for (;;) {
    Actions a;
    std::optional<concurrency::Signal> woken;
    {
      KeysQueue::Turn turn(queue_);
      if (stopped_ || *expired) break;
      if (flow_) {
        // An operation in flight (an upload, a codeword change, a restore)
        // ends with its answer, a refusal or its own answer limit; the wait
        // is off the queue, for the step that ends it.
        woken = idle_;
      } else if (timer_ == 0 && !again_) {
        idle = true;
        break;
      } else {
        if (timer_ != 0) timers_.cancel(timer_);
        timer_ = 0;
        again_ = false;
        startUpload(a);
        if (!flow_) {
          idle = true;  // nothing may be uploaded (no secret, blocked, off)
          break;
        }
        debug("e2ee: backup flushed before the session ends", {});
      }
    }
    if (woken) {
      woken->wait();
    } else {
      carryOut(std::move(a));
    }
  }
  timers_.cancel(limitTimer);
  return idle;
}

}  // namespace kandro::client
