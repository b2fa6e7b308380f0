// AccountOps: the account operations of a signed-in client on its main
// connection (sessions, logout, terms, account deletion, password and e-mail
// change) and the answers to them (AccountAnswers).
//
// Thread safety: every operation may be called from any thread; a waiting
// operation blocks its caller until its answer, its time limit or the end of
// the client.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/result.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_identity.h"
#include "sdk/client/account/account_answers.h"

namespace kandro::client {

class DeviceKeyManager;

struct AccountOpsEnv {
  concurrency::Clock& clock;
  // The client's life: a waiting operation ends with it.
  const concurrency::Context& ctx;
  // The device secret of the client's options (the password change commits
  // to it).
  std::string deviceSecret;
  // Sends one frame on the main connection.
  std::function<Status(frame::FramePtr)> send;
  // The device's key manager, or none.
  std::function<std::shared_ptr<DeviceKeyManager>()> deviceKeys;
};

class AccountOps {
 public:
  AccountOps(AccountOpsEnv env, AccountAnswersEnv answers)
      : env_(std::move(env)), answers_(std::move(answers)) {}

  // The answers that arrive on the main connection.
  AccountAnswers& answers() { return answers_; }

  // Requests that only send; their outcome arrives as an event. The logout
  // first flushes the key backup (at most kBackupFlushLimit), then sends.
  Status IdentityLogout(const std::string& sessionID);
  Status IdentitySessions();
  Status IdentityRemoteLogout(frame::IdentityLogout req);
  Status DeleteAccount(bool confirm);
  Status ChangePassword(const std::string& codeword);
  Status ChangeEmail(const std::string& newEmail, const std::string& codeword);
  // Requests that wait for their answer: ErrNoAnswer after `timeout`, or the
  // service's refusal (ErrAccountRequestRejected) when it sends one.
  Result<frame::IdentitySessionsResult> Sessions(std::chrono::nanoseconds timeout);
  Result<frame::IdentityTermsResult> Terms(const std::string& accept,
                                           std::chrono::nanoseconds timeout);
  Result<frame::IdentityLogoutResult> RemoteLogout(const frame::IdentityLogout& req,
                                                   std::chrono::nanoseconds timeout);

 private:
  Status sendAccountFrame(frame::FrameType type, std::string_view body);
  // (codeword, proof): the proof replaces the codeword on a device that
  // holds a backup secret.
  std::pair<std::string, std::string> codewordProof(const std::string& codeword);

  AccountOpsEnv env_;
  AccountAnswers answers_;
};

}  // namespace kandro::client
