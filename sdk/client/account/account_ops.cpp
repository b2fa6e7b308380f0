// Account operations of a signed-in client on its main connection: sessions,
// logout, terms, account deletion, password and e-mail change.
#include "internal/concurrency/select.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/account/identity_error.h"
#include "sdk/client/client.h"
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

Status Client::sendAccountFrame(frame::FrameType type, std::string_view body) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->Payload = frame::PayloadBytes::copyOf(body);
  return sendPrioritized(std::move(f));
}

std::pair<std::string, std::string> Client::codewordProof(const std::string& codeword) {
  // The proof replaces the codeword only on a device that holds a backup
  // secret; elsewhere the service checks the codeword itself.
  auto keys = keys_.deviceKeys();
  if (!keys || !keys->holdsBackupSecret()) return {codeword, std::string()};
  auto proof = codewordProofOf(codeword, keys->user());
  if (!proof.ok()) return {codeword, std::string()};
  return {std::string(), *proof};
}

Status Client::IdentityLogout(const std::string& sessionID) {
  // The device forgets its keys once the session ends: key changes whose
  // backup still waits for its timer are uploaded first, and an upload in
  // flight ends (accepted or refused) before the logout goes out. A silent
  // service holds the logout at most kBackupFlushLimit.
  if (auto keys = keys_.deviceKeys()) (void)keys->flushBackup(kBackupFlushLimit);
  frame::IdentityLogout req;
  req.SessionID = sessionID;
  auto f = accountFrame(frame::Logout, req);
  if (!f.ok()) return f.error();
  return sendPrioritized(std::move(*f));
}

Status Client::IdentitySessions() { return sendAccountFrame(frame::Sessions, "{}"); }

Status Client::IdentityRemoteLogout(frame::IdentityLogout req) {
  if (req.Confirm.empty()) req.Confirm = "codeword";
  if (!req.Codeword.empty()) std::tie(req.Codeword, req.CodewordAuth) = codewordProof(req.Codeword);
  if (req.Lang.empty()) req.Lang = identityLanguage();
  auto f = accountFrame(frame::Logout, req);
  if (!f.ok()) return f.error();
  return sendPrioritized(std::move(*f));
}

Status Client::DeleteAccount(bool confirm) {
  auto f = accountFrame(frame::AccountDelete, frame::IdentityAccountDelete{confirm});
  if (!f.ok()) return f.error();
  return sendPrioritized(std::move(*f));
}

Status Client::ChangePassword(const std::string& codeword) {
  frame::IdentityChangePassword req;
  std::tie(req.Codeword, req.CodewordAuth) = codewordProof(codeword);
  req.DeviceCommit = deviceCommitOf(options_.DeviceSecret);
  req.Lang = identityLanguage();
  auto f = accountFrame(frame::ChangePassword, req);
  if (!f.ok()) return f.error();
  return sendPrioritized(std::move(*f));
}

Status Client::ChangeEmail(const std::string& newEmail, const std::string& codeword) {
  frame::IdentityChangeEmail req;
  req.NewEmail = newEmail;
  std::tie(req.Codeword, req.CodewordAuth) = codewordProof(codeword);
  req.Lang = identityLanguage();
  auto f = accountFrame(frame::ChangeEmail, req);
  if (!f.ok()) return f.error();
  return sendPrioritized(std::move(*f));
}

Result<frame::IdentitySessionsResult> Client::Sessions(std::chrono::nanoseconds timeout) {
  return accountAnswers_.await<frame::IdentitySessionsResult>([this] { return IdentitySessions(); },
                                                              timeout, clock_, ctx_);
}

Result<frame::IdentityTermsResult> Client::Terms(const std::string& accept,
                                                 std::chrono::nanoseconds timeout) {
  auto body = frame::encodeJson(frame::IdentityTerms{accept});
  if (!body.ok()) return body.error();
  return accountAnswers_.await<frame::IdentityTermsResult>(
      [this, &body] { return sendAccountFrame(frame::Terms, *body); }, timeout, clock_, ctx_);
}

Result<frame::IdentityLogoutResult> Client::RemoteLogout(const frame::IdentityLogout& req,
                                                         std::chrono::nanoseconds timeout) {
  return accountAnswers_.await<frame::IdentityLogoutResult>(
      [this, &req] { return IdentityRemoteLogout(req); }, timeout, clock_, ctx_);
}

}  // namespace kandro::client
