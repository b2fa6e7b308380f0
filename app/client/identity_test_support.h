// Test support: signing up a test user through the identity exports, for
// tests that drive a bare client of their own. Not part of the app.
//
// Thread safety: an IdentityTestSession is used by one thread at a time; each
// call blocks for one request and answer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sdk/mobile/kandro.h"

namespace kandro::app::testing_support {

// One connection to the identity service, closed on destruction.
class IdentityTestSession {
 public:
  explicit IdentityTestSession(const std::string& dialDocument) {
    auto doc = cstr(dialDocument);
    handle_ = Kandro_IdentityDial(doc.data());
    if (handle_ == 0) lastError_ = take(Kandro_IdentityLastError()).value_or("");
  }
  ~IdentityTestSession() {
    if (handle_ != 0) (void)Kandro_IdentityClose(handle_);
  }
  IdentityTestSession(const IdentityTestSession&) = delete;
  IdentityTestSession& operator=(const IdentityTestSession&) = delete;

  bool dialed() const { return handle_ != 0; }
  // The SDK's reason when the dial failed.
  const std::string& lastError() const { return lastError_; }

  // The service's answer text; none when the SDK gave nothing.
  std::optional<std::string> registerSubmitEmail(const std::string& user,
                                                 const std::string& email) {
    auto u = cstr(user), e = cstr(email);
    return take(Kandro_IdentityRegisterSubmitEmail(handle_, u.data(), e.data()));
  }
  std::optional<std::string> registerConfirm(const std::string& token) {
    auto t = cstr(token);
    return take(Kandro_IdentityRegisterConfirm(handle_, t.data()));
  }

 private:
  static std::vector<char> cstr(const std::string& s) {
    std::vector<char> out(s.begin(), s.end());
    out.push_back('\0');
    return out;
  }
  static std::optional<std::string> take(char* s) {
    if (s == nullptr) return std::nullopt;
    std::string out(s);
    Kandro_FreeString(s);
    return out;
  }

  unsigned long long handle_ = 0;
  std::string lastError_;
};

}  // namespace kandro::app::testing_support
