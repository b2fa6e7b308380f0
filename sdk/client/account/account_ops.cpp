// Account operations of a signed-in client on its main connection: sessions,
// logout, terms, account deletion, password and e-mail change.
#include "sdk/client/account/account_ops.h"

#include <tuple>

#include "pkg/frame/json_record.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace {

template <typename Rec>
Result<frame::FramePtr> accountFrame(frame::FrameType type, const Rec& record) {
  auto body = frame::encodeJson(record);
  if (!body.ok()) return body.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Payload = frame::PayloadBytes::copyOf(std::string_view(*body));
  return f;
}

}  // namespace

Status AccountOps::sendAccountFrame(frame::FrameType type, std::string_view body) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Payload = frame::PayloadBytes::copyOf(body);
  return env_.send(std::move(f));
}

std::pair<std::string, std::string> AccountOps::codewordProof(const std::string& codeword) {
  // The proof replaces the codeword only on a device that holds a backup
  // secret; elsewhere the service checks the codeword itself.
  auto keys = env_.deviceKeys();
  if (!keys || !keys->backup().holdsSecret()) return {codeword, std::string()};
  auto proof = codewordProofOf(codeword, keys->directory().user());
  if (!proof.ok()) return {codeword, std::string()};
  return {std::string(), *proof};
}

Status AccountOps::IdentityLogout(const std::string& sessionID) {
  // The device forgets its keys once the session ends: key changes whose
  // backup still waits for its timer are uploaded first, and an upload in
  // flight ends (accepted or refused) before the logout goes out. A silent
  // service holds the logout at most kBackupFlushLimit.
  if (auto keys = env_.deviceKeys()) (void)keys->backup().flush(kBackupFlushLimit);
  frame::IdentityLogout req;
  req.SessionID = sessionID;
  auto f = accountFrame(frame::Logout, req);
  if (!f.ok()) return f.error();
  return env_.send(std::move(*f));
}

Status AccountOps::IdentitySessions() { return sendAccountFrame(frame::Sessions, "{}"); }

Status AccountOps::IdentityRemoteLogout(frame::IdentityLogout req) {
  if (req.Confirm.empty()) req.Confirm = "codeword";
  if (!req.Codeword.empty()) std::tie(req.Codeword, req.CodewordAuth) = codewordProof(req.Codeword);
  if (req.Lang.empty()) req.Lang = identityLanguage();
  auto f = accountFrame(frame::Logout, req);
  if (!f.ok()) return f.error();
  return env_.send(std::move(*f));
}

Status AccountOps::DeleteAccount(bool confirm) {
  auto f = accountFrame(frame::AccountDelete, frame::IdentityAccountDelete{confirm});
  if (!f.ok()) return f.error();
  return env_.send(std::move(*f));
}

Status AccountOps::ChangePassword(const std::string& codeword) {
  frame::IdentityChangePassword req;
  std::tie(req.Codeword, req.CodewordAuth) = codewordProof(codeword);
  req.DeviceCommit = deviceCommitOf(env_.deviceSecret);
  req.Lang = identityLanguage();
  auto f = accountFrame(frame::ChangePassword, req);
  if (!f.ok()) return f.error();
  return env_.send(std::move(*f));
}

Status AccountOps::ChangeEmail(const std::string& newEmail, const std::string& codeword) {
  frame::IdentityChangeEmail req;
  req.NewEmail = newEmail;
  std::tie(req.Codeword, req.CodewordAuth) = codewordProof(codeword);
  req.Lang = identityLanguage();
  auto f = accountFrame(frame::ChangeEmail, req);
  if (!f.ok()) return f.error();
  return env_.send(std::move(*f));
}

Result<frame::IdentitySessionsResult> AccountOps::Sessions(std::chrono::nanoseconds timeout) {
  return answers_.await<frame::IdentitySessionsResult>([this] { return IdentitySessions(); },
                                                       timeout, env_.clock, env_.ctx);
}

Result<frame::IdentityTermsResult> AccountOps::Terms(const std::string& accept,
                                                     std::chrono::nanoseconds timeout) {
  auto body = frame::encodeJson(frame::IdentityTerms{accept});
  if (!body.ok()) return body.error();
  return answers_.await<frame::IdentityTermsResult>(
      [this, &body] { return sendAccountFrame(frame::Terms, *body); }, timeout, env_.clock,
      env_.ctx);
}

Result<frame::IdentityLogoutResult> AccountOps::RemoteLogout(const frame::IdentityLogout& req,
                                                             std::chrono::nanoseconds timeout) {
  return answers_.await<frame::IdentityLogoutResult>(
      [this, &req] { return IdentityRemoteLogout(req); }, timeout, env_.clock, env_.ctx);
}

}  // namespace kandro::client
