// The answers to the account operations that arrive on the main connection
// (types 272 to 288), and the service's refusals of those requests.
#include "pkg/frame/json_record.h"
#include "sdk/client/client.h"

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
void Client::deliverAccountAnswer(T record, const std::function<void(const T&)>& hook,
                                  const char* hookName) {
  if (auto q = accountWaiters_.template take<T>()) {
    (void)q->tryPush(AccountAnswer<T>{std::move(record), Error()});
    return;
  }
  if (hook) safeGo(hookName, [hook, record = std::move(record)] { hook(record); });
}

void Client::handleAccountFrame(const frame::Frame& f) {
  switch (f.Type) {
    case frame::SessionsResult:
      deliverAccountAnswer(decodeAnswer<frame::IdentitySessionsResult>(f), hooks_.onSessions.get(),
                           "onSessions");
      break;
    case frame::LogoutResult:
      deliverAccountAnswer(decodeAnswer<frame::IdentityLogoutResult>(f),
                           hooks_.onLogoutResult.get(), "onLogoutResult");
      break;
    case frame::TermsResult:
      // An answer nobody asked for is dropped.
      deliverAccountAnswer(decodeAnswer<frame::IdentityTermsResult>(f), {}, "");
      break;
    case frame::AccountDeleteResult: {
      auto r = frame::decodeJson<frame::IdentityAccountDeleteResult>(f.Payload.text());
      std::string status = r.ok() ? r->Status : kInvalidResponse;
      if (auto h = hooks_.onAccountDeleted.get()) {
        safeGo("onAccountDeleted", [h, status] { h(status); });
      }
      break;
    }
    case frame::ChangePasswordResult: {
      auto r = decodeAnswer<frame::IdentityChangePasswordResult>(f);
      if (auto h = hooks_.onPasswordChanged.get()) {
        safeGo("onPasswordChanged",
               [h, r] { h(r.AccessToken, r.RefreshToken, r.ExpiresIn, r.Error); });
      }
      break;
    }
    case frame::ChangeEmailResult: {
      auto r = decodeAnswer<frame::IdentityChangeEmailResult>(f);
      if (auto h = hooks_.onEmailChanged.get()) {
        safeGo("onEmailChanged", [h, r] { h(r.Status, r.Error); });
      }
      break;
    }
    default:
      break;
  }
}

void Client::failAccountWaiter(frame::FrameType original, const std::string& message) {
  auto fail = [&](auto tag) {
    using T = decltype(tag);
    if (auto q = accountWaiters_.template take<T>()) {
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
