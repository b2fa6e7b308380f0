// The identity operations: each builds its request, runs one exchange and
// turns a reply's `error` code into an IdentityError (returning the reply too).
#include "sdk/client/account/identity_client.h"

namespace kandro::client {

namespace {

template <typename Rep>
IdentityClient::Reply<Rep> failed(Error err) {
  return {Rep{}, std::move(err)};
}

// Reply with the error built from its code only.
template <typename Rep>
IdentityClient::Reply<Rep> codeOnly(Rep rep) {
  Error err = rep.Error.empty() ? Error() : makeIdentityError(rep.Error);
  return {std::move(rep), std::move(err)};
}

// Reply with the error built from its code and retry time.
template <typename Rep>
IdentityClient::Reply<Rep> codeAndRetry(Rep rep) {
  Error err = rep.Error.empty() ? Error() : makeIdentityError(rep.Error, rep.RetryAfter);
  return {std::move(rep), std::move(err)};
}

}  // namespace

Result<IdentityClient::CheckResult> IdentityClient::RegisterCheckUsername(
    const std::string& username) {
  CheckResult rep;
  if (Status s = call(frame::RegisterCheckUsername, frame::IdentityRegisterCheckUsername{username},
                      frame::RegisterCheckUsernameResult, rep);
      !s.ok()) {
    return s;
  }
  return rep;
}

IdentityClient::Reply<frame::IdentityRegisterEmailResult> IdentityClient::RegisterSubmitEmail(
    const std::string& username, const std::string& email) {
  return RegisterSubmitEmailWithTerms(username, email, "");
}

IdentityClient::Reply<frame::IdentityRegisterEmailResult>
IdentityClient::RegisterSubmitEmailWithTerms(const std::string& username, const std::string& email,
                                             const std::string& termsVersion) {
  frame::IdentityRegisterSubmitEmail req{username, email, identityLanguage(), termsVersion,
                                         deviceCommit()};
  frame::IdentityRegisterEmailResult rep;
  if (Status s = call(frame::RegisterSubmitEmail, req, frame::RegisterEmailResult, rep); !s.ok()) {
    return failed<frame::IdentityRegisterEmailResult>(s);
  }
  return codeAndRetry(std::move(rep));
}

IdentityClient::Reply<frame::IdentityRegisterComplete> IdentityClient::RegisterConfirm(
    const std::string& confirmationToken) {
  return RegisterConfirmWithCodeword(confirmationToken, "", "");
}

IdentityClient::Reply<frame::IdentityRegisterComplete> IdentityClient::RegisterConfirmWithCodeword(
    const std::string& confirmationToken, const std::string& username,
    const std::string& codeword) {
  frame::IdentityRegisterConfirm req{confirmationToken, deviceSecret_, deviceLabel_,
                                     platform_,         appVersion_,   ""};
  if (!codeword.empty()) {
    // Nothing is sent when the proof cannot be made.
    auto proof = codewordProofOf(codeword, username);
    if (!proof.ok()) return failed<frame::IdentityRegisterComplete>(proof.error());
    req.NewCodewordAuth = std::move(*proof);
  }
  frame::IdentityRegisterComplete rep;
  if (Status s = call(frame::RegisterConfirm, req, frame::RegisterComplete, rep); !s.ok()) {
    return failed<frame::IdentityRegisterComplete>(s);
  }
  return codeOnly(std::move(rep));
}

IdentityClient::Reply<frame::IdentityLoginResult> IdentityClient::Login(
    const std::string& username, const std::string& password, const std::string& deviceLabel) {
  return LoginFrom(username, password, deviceLabel, "", "");
}

IdentityClient::Reply<frame::IdentityLoginResult> IdentityClient::LoginFrom(
    const std::string& username, const std::string& password, const std::string& deviceLabel,
    const std::string& platform, const std::string& appVersion) {
  frame::IdentityLogin req{username, password, deviceLabel, platform, appVersion};
  frame::IdentityLoginResult rep;
  if (Status s = call(frame::Login, req, frame::LoginResult, rep); !s.ok()) {
    return failed<frame::IdentityLoginResult>(s);
  }
  return codeAndRetry(std::move(rep));
}

IdentityClient::Reply<frame::IdentityRefreshResult> IdentityClient::Refresh(
    const std::string& sessionID, const std::string& refreshToken) {
  frame::IdentityRefresh req{sessionID, refreshToken, deviceLabel_, platform_, appVersion_};
  frame::IdentityRefreshResult rep;
  if (Status s = call(frame::Refresh, req, frame::RefreshResult, rep); !s.ok()) {
    return failed<frame::IdentityRefreshResult>(s);
  }
  // A wipe without an error code is a success; the caller reads the flag.
  Error err = rep.Error.empty() ? Error() : makeIdentityError(rep.Error, 0, rep.Wipe);
  return {std::move(rep), std::move(err)};
}

Result<frame::IdentityRecoveryStartResult> IdentityClient::RecoveryStart(const std::string& email) {
  frame::IdentityRecoveryStartResult rep;
  if (Status s = call(frame::RecoveryStart, frame::IdentityRecoveryStart{email},
                      frame::RecoveryStartResult, rep);
      !s.ok()) {
    return s;
  }
  return rep;
}

IdentityClient::Reply<frame::IdentityRecoveryConfirmResult> IdentityClient::RecoveryConfirm(
    const std::string& recoveryToken, const std::string& codeword) {
  frame::IdentityRecoveryConfirm req{recoveryToken, codeword, "", deviceCommit(),
                                     identityLanguage()};
  frame::IdentityRecoveryConfirmResult rep;
  if (Status s = call(frame::RecoveryConfirm, req, frame::RecoveryConfirmResult, rep); !s.ok()) {
    return failed<frame::IdentityRecoveryConfirmResult>(s);
  }
  return codeAndRetry(std::move(rep));
}

IdentityClient::Reply<frame::IdentityRecoverByEmailResult> IdentityClient::RecoverByEmail(
    const std::string& email) {
  frame::IdentityRecoverByEmail req{email, deviceCommit(), identityLanguage()};
  frame::IdentityRecoverByEmailResult rep;
  if (Status s = call(frame::RecoverByEmail, req, frame::RecoverByEmailResult, rep); !s.ok()) {
    return failed<frame::IdentityRecoverByEmailResult>(s);
  }
  return codeAndRetry(std::move(rep));
}

IdentityClient::Reply<frame::IdentityRecoveryRedeemResult> IdentityClient::RecoveryRedeem(
    const std::string& redeemToken) {
  frame::IdentityRecoveryRedeem req{redeemToken, deviceSecret_, deviceLabel_,
                                    platform_,   appVersion_,   ""};
  frame::IdentityRecoveryRedeemResult rep;
  if (Status s = call(frame::RecoveryRedeem, req, frame::RecoveryRedeemResult, rep); !s.ok()) {
    return failed<frame::IdentityRecoveryRedeemResult>(s);
  }
  return codeOnly(std::move(rep));
}

IdentityClient::Reply<frame::IdentityRecoverByCodewordResult> IdentityClient::RecoverByCodeword(
    const std::string& username, const std::string& codeword) {
  using Rep = frame::IdentityRecoverByCodewordResult;
  // The codeword itself never goes out because its proof could not be made:
  // a failed derivation ends the operation before anything is sent.
  auto proof = codewordProofOf(codeword, username);
  if (!proof.ok()) return failed<Rep>(proof.error());
  frame::IdentityRecoverByCodeword req;
  req.Username = username;
  req.CodewordAuth = std::move(*proof);
  req.DeviceLabel = deviceLabel_;
  req.Platform = platform_;
  req.AppVersion = appVersion_;
  req.Lang = identityLanguage();
  Rep rep;
  if (Status s = call(frame::RecoverByCodeword, req, frame::RecoverByCodewordResult, rep);
      !s.ok()) {
    return failed<Rep>(s);
  }
  if (rep.Error == "need_codeword") {
    // An account without a stored proof is checked against the codeword
    // itself: one resend, on the service's request.
    req.Codeword = codeword;
    req.CodewordAuth.clear();
    Rep second;
    if (Status s = call(frame::RecoverByCodeword, req, frame::RecoverByCodewordResult, second);
        !s.ok()) {
      return {std::move(rep), s};
    }
    rep = std::move(second);
  }
  return codeAndRetry(std::move(rep));
}

IdentityClient::Reply<frame::IdentityChangeEmailConfirmResult> IdentityClient::ChangeEmailConfirm(
    const std::string& confirmationToken) {
  frame::IdentityChangeEmailConfirmResult rep;
  if (Status s =
          call(frame::ChangeEmailConfirm, frame::IdentityChangeEmailConfirm{confirmationToken},
               frame::ChangeEmailConfirmResult, rep);
      !s.ok()) {
    return failed<frame::IdentityChangeEmailConfirmResult>(s);
  }
  return codeOnly(std::move(rep));
}

IdentityClient::Reply<frame::IdentityLogoutResult> IdentityClient::LogoutConfirm(
    const std::string& confirmationToken) {
  frame::IdentityLogoutResult rep;
  if (Status s = call(frame::LogoutConfirm, frame::IdentityLogoutConfirm{confirmationToken},
                      frame::LogoutResult, rep);
      !s.ok()) {
    return failed<frame::IdentityLogoutResult>(s);
  }
  // The reply's retry time is not carried into the error here.
  return codeOnly(std::move(rep));
}

}  // namespace kandro::client
