#include "sdk/transport/auth_rejection.h"

namespace kandro::transport {

void AuthRejection::setCallback(std::function<void()> cb) {
  std::lock_guard lk(mu_);
  cb_ = std::move(cb);
}

void AuthRejection::fire() {
  if (once_.exchange(true, std::memory_order_acq_rel)) return;
  ch_.release();
  std::function<void()> cb;
  {
    std::lock_guard lk(mu_);
    cb = cb_;
  }
  if (cb) (void)tasks_.spawn("auth rejected", std::move(cb));
}

}  // namespace kandro::transport
