#include "testing/service/identity_service.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <argon2.h>

#include <chrono>
#include <ctime>

#include "internal/digest/sha256.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_record.h"
#include "pkg/frame/records_identity.h"
#include "testing/service/email_address.h"
#include "testing/service/random_text.h"
#include "testing/service/username_rules.h"

namespace kandro::testing {

namespace f = kandro::frame;
using digest::sha256Hex;

namespace {

std::string toHex(const uint8_t* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

int64_t nowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

template <typename Rec>
IdentityService::Reply reply(uint16_t type, const Rec& r) {
  auto body = f::encodeJson(r);
  return {type, body.ok() ? *body : std::string("{}")};
}

IdentityService::Reply errorFrame(uint16_t original, std::string_view message) {
  std::string body = R"({"message":")" + std::string(message) + R"(","original_type":)" +
                     std::to_string(original) + "}";
  return {f::FrameError, body};
}

bool validUsername(const std::string& u) {
  if (u.size() < 3 || u.size() > 32) return false;
  for (char c : u) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  }
  return true;
}

}  // namespace

std::string IdentityService::newToken() { return randomHex(16); }

std::string IdentityService::newCodewordText() {
  return "lamp " + randomHex(4) + " river " + randomHex(4);
}

namespace {

// Argon2id at the OWASP minimum (19 MiB, two passes, one lane).
constexpr uint32_t kArgonPasses = 2, kArgonMemoryKiB = 19 * 1024, kArgonLanes = 1;
constexpr size_t kArgonHashBytes = 32;

std::string argonHex(std::string_view secret, const std::string& salt) {
  uint8_t out[kArgonHashBytes];
  if (argon2id_hash_raw(kArgonPasses, kArgonMemoryKiB, kArgonLanes, secret.data(), secret.size(),
                        salt.data(), salt.size(), out, sizeof out) != ARGON2_OK) {
    return {};
  }
  return toHex(out, sizeof out);
}

}  // namespace

IdentityService::Secret IdentityService::hashSecret(std::string_view secret) {
  Secret s;
  s.salt = randomHex(16);
  s.hash = argonHex(secret, s.salt);
  return s;
}

bool IdentityService::secretMatches(const Secret& s, std::string_view secret) {
  if (s.hash.empty()) return false;
  const std::string got = argonHex(secret, s.salt);
  return !got.empty() && sameText(got, s.hash);
}

std::string IdentityService::tokenDigest(std::string_view token) { return sha256Hex(token); }

void IdentityService::setMailListener(MailListener listener) {
  std::lock_guard lk(mu_);
  onMail_ = std::move(listener);
}

std::string IdentityService::mail(const std::string& email, const char* kind) {
  std::string token = randomHex(16);
  mail_[email].push_back(token);
  if (onMail_) onMail_(email, token, kind);
  return token;
}

std::vector<std::string> IdentityService::mailbox(const std::string& email) const {
  std::lock_guard lk(mu_);
  auto it = mail_.find(email);
  return it == mail_.end() ? std::vector<std::string>{} : it->second;
}

void IdentityService::addLegacyAccount(const std::string& user, const std::string& email,
                                       const std::string& password, const std::string& codeword) {
  std::lock_guard lk(mu_);
  Account a;
  a.email = email;
  a.password = hashSecret(password);
  a.codeword = hashSecret(codeword);
  accounts_[user] = std::move(a);
  persistLocked();
}

bool IdentityService::hasAccount(const std::string& user) const {
  std::lock_guard lk(mu_);
  return accounts_.count(user) > 0;
}

bool IdentityService::passwordMatches(const std::string& user, const std::string& password) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  return it != accounts_.end() && secretMatches(it->second.password, password);
}

bool IdentityService::addAccount(const std::string& user, const std::string& password) {
  std::lock_guard lk(mu_);
  if (!validUsername(user) || accounts_.count(user) || reserved_.count(user) ||
      deleted_.count(user)) {
    return false;
  }
  Account a;
  a.email = user + "@localhost";
  a.password = hashSecret(password);
  accounts_[user] = std::move(a);
  persistLocked();
  return true;
}

std::string IdentityService::emailOf(const std::string& user) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  return it == accounts_.end() ? std::string() : it->second.email;
}

std::vector<std::string> IdentityService::accountNames() const {
  std::lock_guard lk(mu_);
  std::vector<std::string> names;
  for (const auto& [name, a] : accounts_) names.push_back(name);
  return names;
}

void IdentityService::endSessionsOf(const std::string& user, bool erase) {
  std::lock_guard lk(mu_);
  endSessionsOfLocked(user, erase);
  persistLocked();
}

void IdentityService::endSessionsOfLocked(const std::string& user, bool erase,
                                          const std::string& except) {
  std::vector<std::string> ids;
  for (const auto& [id, s] : sessions_) {
    if (s.user == user && id != except) ids.push_back(id);
  }
  for (const auto& id : ids) {
    endSession(id);
    if (erase) erased_.insert(id);
  }
}

IdentityService::Issued IdentityService::openSession(const std::string& user,
                                                     const std::string& label,
                                                     const std::string& platform,
                                                     const std::string& appVersion) {
  Issued i{randomHex(8), randomHex(16), randomHex(16)};
  SessionRec s;
  s.user = user;
  s.refreshHash = tokenDigest(i.refreshToken);
  s.deviceLabel = label;
  s.platform = platform;
  s.appVersion = appVersion;
  s.createdAt = s.refreshedAt = nowSeconds();
  issueAccessToken(s, i.accessToken);
  sessions_[i.sessionID] = s;
  return i;
}

IdentityService::Issued IdentityService::renewSession(const std::string& sessionID) {
  SessionRec& s = sessions_.at(sessionID);
  // Its connections go on; a new one needs the new token.
  if (revokeToken) revokeToken(s.accessToken);
  Issued i{sessionID, randomHex(16), randomHex(16)};
  issueAccessToken(s, i.accessToken);
  s.refreshHash = tokenDigest(i.refreshToken);
  s.refreshedAt = nowSeconds();
  return i;
}

std::string IdentityService::sessionOpenedWith(const std::string& accessToken) const {
  for (const auto& [id, s] : sessions_) {
    for (const auto& t : s.issuedTokens) {
      if (t == accessToken) return id;
    }
  }
  return {};
}

void IdentityService::issueAccessToken(SessionRec& s, const std::string& token) {
  s.accessToken = token;
  s.issuedTokens.push_back(token);
  // A long-lived session refreshes every hour: the oldest tokens, long
  // expired, need not be remembered.
  constexpr size_t kRemembered = 64;
  if (s.issuedTokens.size() > kRemembered) s.issuedTokens.erase(s.issuedTokens.begin());
  if (grantToken) grantToken(token, s.user);
}

void IdentityService::endSession(const std::string& sessionID) {
  auto it = sessions_.find(sessionID);
  if (it == sessions_.end()) return;
  if (revokeToken) revokeToken(it->second.accessToken);
  std::vector<std::string> tokens = std::move(it->second.issuedTokens);
  // A session read from the state file was given no token by this run yet.
  if (tokens.empty() && !it->second.accessToken.empty()) tokens.push_back(it->second.accessToken);
  sessions_.erase(it);
  if (endConnections) endConnections(tokens);
}

void IdentityService::noteLastSeen(const std::string& user, int64_t ms) {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  if (it == accounts_.end() || ms <= it->second.lastSeenMs) return;
  it->second.lastSeenMs = ms;
  persistLocked();
}

int64_t IdentityService::lastSeenOf(const std::string& user) const {
  std::lock_guard lk(mu_);
  auto it = accounts_.find(user);
  return it == accounts_.end() ? 0 : it->second.lastSeenMs;
}

bool IdentityService::wasDeleted(const std::string& user) const {
  std::lock_guard lk(mu_);
  return deleted_.count(user) > 0;
}

bool IdentityService::codewordMatches(const Account& a, const std::string& codeword,
                                      const std::string& proof) const {
  if (!a.codewordProof.empty()) return !proof.empty() && sameText(proof, a.codewordProof);
  return !codeword.empty() && secretMatches(a.codeword, codeword);
}

void IdentityService::answerNext(uint16_t requestType, Reply answer) {
  std::lock_guard lk(mu_);
  scripted_[requestType] = std::move(answer);
}

std::optional<IdentityService::Reply> IdentityService::handleBootstrap(uint16_t type,
                                                                       std::string_view payload) {
  static const std::map<uint16_t, Handler> handlers = {
      {f::RegisterCheckUsername, &IdentityService::checkUsername},
      {f::RegisterSubmitEmail, &IdentityService::submitEmail},
      {f::RegisterConfirm, &IdentityService::confirm},
      {f::Login, &IdentityService::login},
      {f::Refresh, &IdentityService::refresh},
      {f::RecoveryStart, &IdentityService::recoveryStart},
      {f::RecoveryConfirm, &IdentityService::recoveryConfirm},
      {f::RecoverByEmail, &IdentityService::recoverByEmail},
      {f::RecoveryRedeem, &IdentityService::redeem},
      {f::RecoverByCodeword, &IdentityService::recoverByCodeword},
      {f::ChangeEmailConfirm, &IdentityService::changeEmailConfirm},
      {f::LogoutConfirm, &IdentityService::logoutConfirm},
  };
  auto it = handlers.find(type);
  if (it == handlers.end()) return errorFrame(type, "unsupported on a bootstrap connection");
  std::lock_guard lk(mu_);
  if (auto scripted = scripted_.find(type); scripted != scripted_.end()) {
    Reply answer = std::move(scripted->second);
    scripted_.erase(scripted);
    return answer;
  }
  auto answer = (this->*(it->second))(payload);
  persistLocked();
  return answer;
}

std::optional<IdentityService::Reply> IdentityService::checkUsername(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRegisterCheckUsername>(p);
  if (!req.ok()) return errorFrame(f::RegisterCheckUsername, "bad request");
  f::IdentityRegisterCheckUsernameResult r;
  if (auto why = usernameRefusal(req->Username); !why.empty()) {
    r.Reason = why;
  } else if (accounts_.count(req->Username) || reserved_.count(req->Username) ||
             deleted_.count(req->Username)) {
    r.Reason = "taken";
  } else {
    r.Available = true;
  }
  return reply(f::RegisterCheckUsernameResult, r);
}

std::optional<IdentityService::Reply> IdentityService::submitEmail(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRegisterSubmitEmail>(p);
  if (!req.ok()) return errorFrame(f::RegisterSubmitEmail, "bad request");
  f::IdentityRegisterEmailResult r;
  bool emailTaken = false;
  for (const auto& [u, a] : accounts_) emailTaken = emailTaken || a.email == req->Email;
  const std::string refusal = usernameRefusal(req->Username);
  if (!refusal.empty()) {
    r.Error = "username_" + refusal;
  } else if (accounts_.count(req->Username) || reserved_.count(req->Username) ||
             deleted_.count(req->Username)) {
    r.Error = "username_taken";
  } else if (!looksLikeEmailAddress(req->Email)) {
    r.Error = "email_invalid";
  } else if (emailTaken) {
    r.Error = "email_taken";
  } else {
    reserved_.insert(req->Username);
    registrations_[mail(req->Email, "registration")] =
        Pending{req->Username, req->Email, req->DeviceCommit, req->TermsVersion, false, {}};
    r.Status = "confirmation_sent";
  }
  return reply(f::RegisterEmailResult, r);
}

std::optional<IdentityService::Reply> IdentityService::confirm(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRegisterConfirm>(p);
  if (!req.ok()) return errorFrame(f::RegisterConfirm, "bad request");
  f::IdentityRegisterComplete r;
  auto it = registrations_.find(req->ConfirmationToken);
  if (it == registrations_.end()) {
    r.Error = "token_expired_or_used";
    return reply(f::RegisterComplete, r);
  }
  if (!it->second.deviceCommit.empty() &&
      !sameText(sha256Hex(req->DeviceSecret), it->second.deviceCommit)) {
    r.Error = "wrong_device";
    return reply(f::RegisterComplete, r);
  }
  Pending pending = it->second;
  registrations_.erase(it);
  reserved_.erase(pending.user);
  Account a;
  a.email = pending.email;
  r.Password = randomHex(8);
  a.password = hashSecret(r.Password);
  if (!req->NewCodewordAuth.empty()) {
    a.codewordProof = req->NewCodewordAuth;
  } else {
    r.Codeword = newCodewordText();
    a.codeword = hashSecret(r.Codeword);
  }
  // The terms accepted when the e-mail was given count from now on.
  if (pending.termsVersion == kTermsVersion) {
    a.termsAccepted = pending.termsVersion;
    a.termsAcceptedAt = static_cast<int64_t>(std::time(nullptr));
  }
  accounts_[pending.user] = std::move(a);
  Issued i = openSession(pending.user, req->DeviceLabel, req->Platform, req->AppVersion);
  r.Username = pending.user;
  r.SessionID = i.sessionID;
  r.AccessToken = i.accessToken;
  r.RefreshToken = i.refreshToken;
  return reply(f::RegisterComplete, r);
}

std::optional<IdentityService::Reply> IdentityService::login(std::string_view p) {
  auto req = f::decodeJson<f::IdentityLogin>(p);
  if (!req.ok()) return errorFrame(f::Login, "bad request");
  f::IdentityLoginResult r;
  auto it = accounts_.find(req->Username);
  // One answer for an unknown user and a wrong password.
  if (it == accounts_.end() || !secretMatches(it->second.password, req->Password)) {
    r.Error = "invalid_credentials";
    return reply(f::LoginResult, r);
  }
  Issued i = openSession(req->Username, req->DeviceLabel, req->Platform, req->AppVersion);
  r.SessionID = i.sessionID;
  r.AccessToken = i.accessToken;
  r.RefreshToken = i.refreshToken;
  r.ExpiresIn = kExpiresIn;
  return reply(f::LoginResult, r);
}

std::optional<IdentityService::Reply> IdentityService::refresh(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRefresh>(p);
  if (!req.ok()) return errorFrame(f::Refresh, "bad request");
  f::IdentityRefreshResult r;
  auto it = sessions_.find(req->SessionID);
  if (it == sessions_.end() || !sameText(it->second.refreshHash, tokenDigest(req->RefreshToken))) {
    r.Error = "session_revoked";
    r.Wipe = erased_.count(req->SessionID) > 0;
    return reply(f::RefreshResult, r);
  }
  Issued i = renewSession(it->first);
  r.AccessToken = i.accessToken;
  r.RefreshToken = i.refreshToken;
  r.ExpiresIn = kExpiresIn;
  return reply(f::RefreshResult, r);
}

std::optional<IdentityService::Reply> IdentityService::recoveryStart(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRecoveryStart>(p);
  if (!req.ok()) return errorFrame(f::RecoveryStart, "bad request");
  f::IdentityRecoveryStartResult r;
  // A token for every address, so the answer tells nothing about accounts.
  r.RecoveryToken = randomHex(16);
  for (const auto& [u, a] : accounts_) {
    if (a.email == req->Email) recovery_[r.RecoveryToken] = u;
  }
  r.MaskedHint = req->Email.empty() ? "" : req->Email.substr(0, 1) + "***";
  return reply(f::RecoveryStartResult, r);
}

std::optional<IdentityService::Reply> IdentityService::recoveryConfirm(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRecoveryConfirm>(p);
  if (!req.ok()) return errorFrame(f::RecoveryConfirm, "bad request");
  f::IdentityRecoveryConfirmResult r;
  auto it = recovery_.find(req->RecoveryToken);
  auto acc = it == recovery_.end() ? accounts_.end() : accounts_.find(it->second);
  if (acc == accounts_.end() || !codewordMatches(acc->second, req->Codeword, req->CodewordAuth)) {
    r.Error = "invalid_codeword";
    return reply(f::RecoveryConfirmResult, r);
  }
  redeem_[mail(acc->second.email, "recovery_redeem")] =
      Pending{acc->first, acc->second.email, req->DeviceCommit, {}, false, {}};
  recovery_.erase(it);
  r.Status = "recovery_link_sent";
  return reply(f::RecoveryConfirmResult, r);
}

std::optional<IdentityService::Reply> IdentityService::recoverByEmail(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRecoverByEmail>(p);
  if (!req.ok()) return errorFrame(f::RecoverByEmail, "bad request");
  for (const auto& [u, a] : accounts_) {
    if (a.email == req->Email)
      redeem_[mail(a.email, "recovery_redeem")] =
          Pending{u, a.email, req->DeviceCommit, {}, false, {}};
  }
  f::IdentityRecoverByEmailResult r;
  r.Status = "recovery_link_sent";
  return reply(f::RecoverByEmailResult, r);
}

std::optional<IdentityService::Reply> IdentityService::redeem(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRecoveryRedeem>(p);
  if (!req.ok()) return errorFrame(f::RecoveryRedeem, "bad request");
  f::IdentityRecoveryRedeemResult r;
  auto it = redeem_.find(req->RedeemToken);
  if (it == redeem_.end() || !accounts_.count(it->second.user)) {
    r.Error = "token_expired_or_used";
    return reply(f::RecoveryRedeemResult, r);
  }
  // The link works only on the device that asked for it.
  if (!it->second.deviceCommit.empty() &&
      !sameText(sha256Hex(req->DeviceSecret), it->second.deviceCommit)) {
    r.Error = "wrong_device";
    return reply(f::RecoveryRedeemResult, r);
  }
  const std::string user = it->second.user;
  const bool newCodeword = it->second.newCodeword;
  // A password change keeps the session that asked for it (this device's,
  // the link being bound to it) when it has not ended meanwhile.
  std::string kept = it->second.sessionID;
  if (auto s = sessions_.find(kept); s == sessions_.end() || s->second.user != user) kept.clear();
  redeem_.erase(it);
  Account& a = accounts_[user];
  r.Password = randomHex(8);
  a.password = hashSecret(r.Password);
  // Whoever held the old password is out: every other session of the
  // account ends.
  endSessionsOfLocked(user, false, kept);
  // A phrase the service keeps is made anew; one the devices made (its proof
  // is all the service holds) seals the account's key backup and stays.
  if (newCodeword && a.codewordProof.empty()) {
    r.Codeword = newCodewordText();
    a.codeword = hashSecret(r.Codeword);
  }
  Issued i = kept.empty() ? openSession(user, req->DeviceLabel, req->Platform, req->AppVersion)
                          : renewSession(kept);
  r.Username = user;
  r.SessionID = i.sessionID;
  r.AccessToken = i.accessToken;
  r.RefreshToken = i.refreshToken;
  return reply(f::RecoveryRedeemResult, r);
}

std::optional<IdentityService::Reply> IdentityService::recoverByCodeword(std::string_view p) {
  auto req = f::decodeJson<f::IdentityRecoverByCodeword>(p);
  if (!req.ok()) return errorFrame(f::RecoverByCodeword, "bad request");
  f::IdentityRecoverByCodewordResult r;
  auto acc = accounts_.find(req->Username);
  if (acc != accounts_.end() && acc->second.codewordProof.empty() && req->Codeword.empty()) {
    r.Error = "need_codeword";
    return reply(f::RecoverByCodewordResult, r);
  }
  if (acc == accounts_.end() || !codewordMatches(acc->second, req->Codeword, req->CodewordAuth)) {
    r.Error = "invalid_credentials";
    return reply(f::RecoverByCodewordResult, r);
  }
  if (!req->NewCodewordAuth.empty()) acc->second.codewordProof = req->NewCodewordAuth;
  r.Password = randomHex(8);
  acc->second.password = hashSecret(r.Password);
  // As after a recovery link: only the session opened below goes on.
  endSessionsOfLocked(acc->first, false);
  Issued i = openSession(acc->first, req->DeviceLabel, req->Platform, req->AppVersion);
  r.Username = acc->first;
  r.SessionID = i.sessionID;
  r.AccessToken = i.accessToken;
  r.RefreshToken = i.refreshToken;
  return reply(f::RecoverByCodewordResult, r);
}

std::optional<IdentityService::Reply> IdentityService::changeEmailConfirm(std::string_view p) {
  auto req = f::decodeJson<f::IdentityChangeEmailConfirm>(p);
  if (!req.ok()) return errorFrame(f::ChangeEmailConfirm, "bad request");
  f::IdentityChangeEmailConfirmResult r;
  auto it = emailChange_.find(req->ConfirmationToken);
  if (it == emailChange_.end() || !accounts_.count(it->second.first)) {
    r.Error = "token_expired_or_used";
    return reply(f::ChangeEmailConfirmResult, r);
  }
  accounts_[it->second.first].email = it->second.second;
  emailChange_.erase(it);
  r.Status = "email_changed";
  return reply(f::ChangeEmailConfirmResult, r);
}

std::optional<IdentityService::Reply> IdentityService::logoutConfirm(std::string_view p) {
  auto req = f::decodeJson<f::IdentityLogoutConfirm>(p);
  if (!req.ok()) return errorFrame(f::LogoutConfirm, "bad request");
  f::IdentityLogoutResult r;
  auto it = logoutLinks_.find(req->ConfirmationToken);
  if (it == logoutLinks_.end()) {
    r.Error = "token_expired_or_used";
    return reply(f::LogoutResult, r);
  }
  r.Ended = sessions_.count(it->second.sessionID) ? 1 : 0;
  endSession(it->second.sessionID);
  if (it->second.wipe) erased_.insert(it->second.sessionID);
  logoutLinks_.erase(it);
  r.Status = "done";
  return reply(f::LogoutResult, r);
}

}  // namespace kandro::testing
