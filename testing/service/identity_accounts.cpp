// The account requests of signed-in connections: sessions, terms, logout,
// deletion, password and e-mail change.
#include <ctime>

#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_identity.h"
#include "testing/service/email_address.h"
#include "testing/service/identity_service.h"

namespace kandro::testing {

namespace f = kandro::frame;

namespace {

template <typename Rec>
IdentityService::Reply reply(uint16_t type, const Rec& r) {
  auto body = f::encodeJson(r);
  return {type, body.ok() ? *body : std::string("{}")};
}

// A refused account request. Password and e-mail changes are answered by
// their own result frames carrying `code`; the others by an error frame
// naming the request's type, with `message`.
IdentityService::Reply refused(uint16_t original, std::string_view code, std::string_view message) {
  if (original == f::ChangePassword) {
    return reply(f::ChangePasswordResult,
                 f::IdentityChangePasswordResult{.Error = std::string(code)});
  }
  if (original == f::ChangeEmail) {
    return reply(f::ChangeEmailResult, f::IdentityChangeEmailResult{.Error = std::string(code)});
  }
  return {f::FrameError, R"({"message":")" + std::string(message) + R"(","original_type":)" +
                             std::to_string(original) + "}"};
}

}  // namespace

std::optional<IdentityService::Reply> IdentityService::handleAccount(const std::string& user,
                                                                     const std::string& access,
                                                                     uint16_t type,
                                                                     std::string_view p) {
  std::lock_guard lk(mu_);
  auto answer = accountRequestLocked(user, access, type, p);
  persistLocked();
  return answer;
}

std::optional<IdentityService::Reply> IdentityService::accountRequestLocked(
    const std::string& user, const std::string& access, uint16_t type, std::string_view p) {
  auto acc = accounts_.find(user);
  if (acc == accounts_.end()) return refused(type, "account_not_found", "no such account");
  switch (type) {
    case f::Sessions: {
      f::IdentitySessionsResult r;
      for (const auto& [id, s] : sessions_) {
        if (s.user != user) continue;
        r.Sessions.push_back(f::IdentitySession{id, s.deviceLabel, s.platform, s.appVersion,
                                                s.createdAt, s.refreshedAt, "", "",
                                                s.accessToken == access, false});
      }
      return reply(f::SessionsResult, r);
    }
    case f::Terms: {
      auto req = f::decodeJson<f::IdentityTerms>(p);
      if (!req.ok()) return refused(type, "invalid_request", "bad request");
      f::IdentityTermsResult r;
      if (!req->Accept.empty()) {
        if (req->Accept != kTermsVersion) {
          r.Error = "unknown_terms_version";
          return reply(f::TermsResult, r);
        }
        acc->second.termsAccepted = req->Accept;
        acc->second.termsAcceptedAt = static_cast<int64_t>(std::time(nullptr));
      }
      // The version on record for the account (none until it accepts), so
      // that a client sees whether the terms in force still wait.
      r.TermsVersion = acc->second.termsAccepted;
      if (!acc->second.termsAccepted.empty()) r.AcceptedAt = acc->second.termsAcceptedAt;
      return reply(f::TermsResult, r);
    }
    case f::Logout:
      return remoteLogout(user, access, p);
    case f::AccountDelete: {
      auto req = f::decodeJson<f::IdentityAccountDelete>(p);
      if (!req.ok() || !req->Confirm)
        return refused(type, "confirmation_required", "confirmation required");
      endSessionsOfLocked(user, false);
      accounts_.erase(acc);
      // The name is never anyone else's: nobody takes over the chats and
      // contact entries that still name it.
      deleted_.insert(user);
      if (accountDeleted) accountDeleted(user);
      return reply(f::AccountDeleteResult, f::IdentityAccountDeleteResult{"deleted"});
    }
    case f::ChangePassword:
      return changePassword(user, access, p);
    case f::ChangeEmail: {
      auto req = f::decodeJson<f::IdentityChangeEmail>(p);
      if (!req.ok()) return refused(type, "invalid_request", "bad request");
      f::IdentityChangeEmailResult r;
      if (!codewordMatches(acc->second, req->Codeword, req->CodewordAuth)) {
        r.Error = "invalid_codeword";
      } else if (!looksLikeEmailAddress(req->NewEmail)) {
        r.Error = "email_invalid";
      } else {
        emailChange_[mail(req->NewEmail, "email_change")] = {user, req->NewEmail};
        r.Status = "confirmation_sent";
      }
      return reply(f::ChangeEmailResult, r);
    }
    default:
      return std::nullopt;
  }
}

std::optional<IdentityService::Reply> IdentityService::remoteLogout(const std::string& user,
                                                                    const std::string& access,
                                                                    std::string_view p) {
  auto req = f::decodeJson<f::IdentityLogout>(p);
  if (!req.ok()) return refused(f::Logout, "invalid_request", "bad request");
  f::IdentityLogoutResult r;
  if (logoutRefusal_) {
    r.Error = logoutRefusal_->first;
    r.RetryAfter = logoutRefusal_->second.value_or(0);
    logoutRefusal_.reset();
    return reply(f::LogoutResult, r);
  }
  const std::string own = sessionOpenedWith(access);
  std::vector<std::string> targets;
  if (req->AllOthers) {
    for (const auto& [id, s] : sessions_) {
      if (s.user == user && id != own) targets.push_back(id);
    }
  } else if (req->SessionID.empty() || req->SessionID == own) {
    // Ending the own session needs no confirmation.
    targets.push_back(own);
    req->Confirm.clear();
  } else if (auto it = sessions_.find(req->SessionID);
             it != sessions_.end() && it->second.user == user) {
    targets.push_back(req->SessionID);
  } else {
    r.Error = "session_not_found";
    return reply(f::LogoutResult, r);
  }
  if (req->Confirm == "email") {
    for (const auto& id : targets)
      logoutLinks_[mail(accounts_[user].email, "remote_logout")] = {id, req->Wipe};
    r.Status = "confirmation_sent";
    return reply(f::LogoutResult, r);
  }
  if (!req->Confirm.empty() &&
      !codewordMatches(accounts_[user], req->Codeword, req->CodewordAuth)) {
    r.Error = "invalid_codeword";
    return reply(f::LogoutResult, r);
  }
  for (const auto& id : targets) {
    endSession(id);
    // The ended device learns at its next refresh that it must erase its data.
    if (req->Wipe && id != own) erased_.insert(id);
  }
  r.Status = "done";
  r.Ended = static_cast<int64_t>(targets.size());
  return reply(f::LogoutResult, r);
}

void IdentityService::refuseNextRemoteLogout(std::string code, std::optional<int64_t> retryAfter) {
  std::lock_guard lk(mu_);
  logoutRefusal_.emplace(std::move(code), retryAfter);
}

std::optional<IdentityService::Reply> IdentityService::changePassword(const std::string& user,
                                                                      const std::string& access,
                                                                      std::string_view p) {
  auto req = f::decodeJson<f::IdentityChangePassword>(p);
  if (!req.ok()) return refused(f::ChangePassword, "invalid_request", "bad request");
  f::IdentityChangePasswordResult r;
  Account& a = accounts_[user];
  if (!codewordMatches(a, req->Codeword, req->CodewordAuth)) {
    r.Error = "invalid_codeword";
    return reply(f::ChangePasswordResult, r);
  }
  // Nothing changes yet: the account's address gets a link that, opened on
  // the device that asked, sets the new password and recovery phrase and
  // shows them there (the redemption of a recovery link), where this
  // session goes on with new tokens.
  redeem_[mail(a.email, "recovery_redeem")] = Pending{
      user, a.email, req->DeviceCommit, {}, /*newCodeword=*/true, sessionOpenedWith(access)};
  return reply(f::ChangePasswordResult, r);
}

}  // namespace kandro::testing
