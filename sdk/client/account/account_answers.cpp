// The answers to the account operations that arrive on the main connection
// (types 272 to 288), and the service's refusals of those requests.
#include "sdk/client/account/account_answers.h"

#include <fmt/format.h>

#include "pkg/frame/json_record.h"

namespace kandro::client {

namespace {

// The error code that stands for an answer that could not be read; an
// unreadable answer must never look like a success.
constexpr const char* kInvalidResponse = "invalid_response";

template <typename T>
T decodeAnswer(const frame::Frame& f) {
  auto decoded = frame::decodeJson<T>(f.Payload.text());
  if (decoded.ok()) return std::move(*decoded);
  T out{};
  out.Error = kInvalidResponse;
  return out;
}

}  // namespace

template <typename T>
void AccountAnswers::deliver(T record, const std::function<void(const T&)>& hook,
                             const char* hookName) {
  if (auto q = waiters_.template take<T>()) {
    (void)q->tryPush(AccountAnswer<T>{std::move(record), Error()});
    return;
  }
  if (hook) env_.go(hookName, [hook, record = std::move(record)] { hook(record); });
}

void AccountAnswers::ownFrames(FrameRoutes& routes) {
  routes.own("account",
             {frame::AccountDeleteResult, frame::ChangePasswordResult, frame::ChangeEmailResult,
              frame::SessionsResult, frame::LogoutResult, frame::TermsResult},
             [this](const frame::Frame& f) { handleFrame(f); });
}

void AccountAnswers::handleFrame(const frame::Frame& f) {
  switch (f.Type) {
    case frame::SessionsResult:
      deliver(decodeAnswer<frame::IdentitySessionsResult>(f), env_.hooks.onSessions.get(),
              "onSessions");
      break;
    case frame::LogoutResult:
      deliver(decodeAnswer<frame::IdentityLogoutResult>(f), env_.hooks.onLogoutResult.get(),
              "onLogoutResult");
      break;
    case frame::TermsResult:
      // An answer nobody asked for is dropped.
      deliver(decodeAnswer<frame::IdentityTermsResult>(f), {}, "");
      break;
    case frame::AccountDeleteResult: {
      auto r = frame::decodeJson<frame::IdentityAccountDeleteResult>(f.Payload.text());
      std::string status = r.ok() ? r->Status : kInvalidResponse;
      if (auto h = env_.hooks.onAccountDeleted.get()) {
        env_.go("onAccountDeleted", [h, status] { h(status); });
      }
      break;
    }
    case frame::ChangePasswordResult: {
      auto r = decodeAnswer<frame::IdentityChangePasswordResult>(f);
      if (auto h = env_.hooks.onPasswordChanged.get()) {
        env_.go("onPasswordChanged",
                [h, r] { h(r.AccessToken, r.RefreshToken, r.ExpiresIn, r.Error); });
      }
      break;
    }
    case frame::ChangeEmailResult: {
      auto r = decodeAnswer<frame::IdentityChangeEmailResult>(f);
      if (auto h = env_.hooks.onEmailChanged.get()) {
        env_.go("onEmailChanged", [h, r] { h(r.Status, r.Error); });
      }
      break;
    }
    default:
      break;
  }
}

void AccountAnswers::failWaiter(frame::FrameType original, const std::string& message) {
  auto fail = [&](auto tag) {
    using T = decltype(tag);
    if (auto q = waiters_.template take<T>()) {
      Error err =
          errors::withCauses(fmt::format("{}: {}", ErrAccountRequestRejected.message(), message),
                             {ErrAccountRequestRejected});
      (void)q->tryPush(AccountAnswer<T>{T{}, std::move(err)});
    }
  };
  switch (original) {
    case frame::Sessions:
      fail(frame::IdentitySessionsResult{});
      break;
    case frame::Terms:
      fail(frame::IdentityTermsResult{});
      break;
    case frame::Logout:
      fail(frame::IdentityLogoutResult{});
      break;
    default:
      break;
  }
}

}  // namespace kandro::client
