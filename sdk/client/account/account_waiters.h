// The slots in which the account operations that wait for an answer
// (Sessions, Terms, RemoteLogout) leave their one-shot queues for the frame
// dispatch.
//
// Thread safety: every operation may be called from any thread; one mutex
// guards the three slots and is held only to store, take or clear one.
#pragma once

#include <memory>
#include <mutex>

#include "internal/concurrency/bounded_queue.h"
#include "internal/errors/error.h"
#include "pkg/frame/records_identity.h"

namespace kandro::client {

// What a waiting account operation receives: the service's answer, or the
// error frame that refused its request.
template <typename T>
struct AccountAnswer {
  T record{};
  Error err;
};

template <typename T>
using AccountWaiter = std::shared_ptr<concurrency::BoundedQueue<AccountAnswer<T>>>;

class AccountWaiters {
 public:
  template <typename T>
  AccountWaiter<T> arm() {
    auto q = std::make_shared<concurrency::BoundedQueue<AccountAnswer<T>>>(1);
    std::lock_guard lk(mu_);
    slot<T>() = q;
    return q;
  }
  // The waiting queue of T, cleared from its slot; null when none waits.
  template <typename T>
  AccountWaiter<T> take() {
    std::lock_guard lk(mu_);
    return std::move(slot<T>());
  }
  // Clears the slot if it still holds `q`.
  template <typename T>
  void disarm(const AccountWaiter<T>& q) {
    std::lock_guard lk(mu_);
    if (slot<T>() == q) slot<T>().reset();
  }

 private:
  template <typename T>
  AccountWaiter<T>& slot() {
    if constexpr (std::is_same_v<T, frame::IdentitySessionsResult>) {
      return sessionsCh_;
    } else if constexpr (std::is_same_v<T, frame::IdentityTermsResult>) {
      return termsCh_;
    } else {
      static_assert(std::is_same_v<T, frame::IdentityLogoutResult>);
      return logoutResCh_;
    }
  }

  std::mutex mu_;  // devicesMu
  AccountWaiter<frame::IdentitySessionsResult> sessionsCh_;
  AccountWaiter<frame::IdentityTermsResult> termsCh_;
  AccountWaiter<frame::IdentityLogoutResult> logoutResCh_;
};

}  // namespace kandro::client
