// AccountAnswers: the answers to the account operations that arrive on the
// main connection (types 272 to 288) and the service's refusals of those
// requests. An answer goes to the operation waiting for it (Sessions, Terms,
// RemoteLogout), otherwise to the app's hook on a background task.
//
// Thread safety: every operation may be called from any thread; the waiting
// slots have their own lock (AccountWaiters), the hooks theirs.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/select.h"
#include "internal/errors/result.h"
#include "pkg/frame/frame.h"
#include "sdk/client/account/account_waiters.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/no_answer.h"

namespace kandro::client {

// The service refused an account request with an error frame.
KANDRO_SENTINEL inline const Error ErrAccountRequestRejected =
    errors::sentinel("server rejected the request");

struct AccountAnswersEnv {
  Hooks& hooks;
  // Runs an app hook on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
};

class AccountAnswers {
 public:
  explicit AccountAnswers(AccountAnswersEnv env) : env_(std::move(env)) {}

  // Registers the answer frames (272 to 288) with handleFrame.
  void ownFrames(FrameRoutes& routes);
  // One answer frame (272 to 288); other types are ignored.
  void handleFrame(const frame::Frame& f);
  // A service error frame about a session list, terms or logout request ends
  // the call waiting for it with ErrAccountRequestRejected.
  void failWaiter(frame::FrameType original, const std::string& message);

  // Sends with `send` and waits for the answer of type T: the answer, the
  // service's refusal, ErrNoAnswer after `timeout`, or "closed" once `ctx`
  // ends. A later call for the same T replaces the earlier wait.
  template <typename T>
  Result<T> await(const std::function<Status()>& send, std::chrono::nanoseconds timeout,
                  concurrency::Clock& clock, const concurrency::Context& ctx) {
    auto q = waiters_.arm<T>();
    if (Status s = send(); !s.ok()) {
      waiters_.disarm<T>(q);
      return s;
    }
    // Wait for the answer, the time limit, or the end of the client.
    std::optional<AccountAnswer<T>> got;
    (void)concurrency::select(
        {q->recv(got), concurrency::after(clock, clock.deadlineAfter(timeout)),
         concurrency::onDone(ctx)},
        clock);
    if (got) {
      if (!got->err.ok()) return got->err;
      return std::move(got->record);
    }
    waiters_.disarm<T>(q);
    if (ctx.done()) return errors::ErrClosed;
    return ErrNoAnswer;
  }

 private:
  template <typename T>
  void deliver(T record, const std::function<void(const T&)>& hook, const char* hookName);

  AccountAnswersEnv env_;
  AccountWaiters waiters_;
};

}  // namespace kandro::client
