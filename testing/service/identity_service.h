// The loopback service's identity side: accounts, registration, login, token
// refresh, recovery and the account requests of signed-in connections, in
// memory and, once a state file is named, also on disk (accounts and sessions,
// rewritten after each change so a restarted service knows them). Passwords
// and plain codewords are kept only as salted Argon2id hashes and refresh
// tokens only as SHA-256 digests; the "e-mails" the service sends are kept in
// a mailbox that tests read.
//
// Thread safety: every operation may be called from any thread (one mutex).
// grantToken and revokeToken are called with that mutex held and must not
// call back into this object.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/client/terms_version.h"

namespace kandro::testing {

class IdentityService {
 public:
  struct Reply {
    uint16_t type = 0;
    std::string payload;
  };

  // How issued access tokens reach (and leave) the main connection's table.
  std::function<void(const std::string& token, const std::string& user)> grantToken;
  std::function<void(const std::string& token)> revokeToken;
  // Told, with this object's lock held, the access tokens a session was
  // given when the session ends (a sign-out, a deletion of the account): the
  // connections they opened end with it.
  std::function<void(const std::vector<std::string>& tokens)> endConnections;
  // Told, with this object's lock held, of an account just deleted.
  std::function<void(const std::string& user)> accountDeleted;

  // A request on a bootstrap connection.
  std::optional<Reply> handleBootstrap(uint16_t type, std::string_view payload);
  // An account request of a signed-in connection that authenticated with
  // `accessToken` as `user`.
  std::optional<Reply> handleAccount(const std::string& user, const std::string& accessToken,
                                     uint16_t type, std::string_view payload);

  // The next bootstrap request of frame type `requestType` is answered with
  // `answer` as it is, instead of being handled (a test's misbehaving
  // service).
  void answerNext(uint16_t requestType, Reply answer);

  // The next remote sign-out request is refused with the error `code` and,
  // when given, `retryAfter` seconds ("session_too_new", "too_many_attempts"
  // and the like), instead of being handled.
  void refuseNextRemoteLogout(std::string code, std::optional<int64_t> retryAfter);

  // Every token mailed to `email`, oldest first.
  std::vector<std::string> mailbox(const std::string& email) const;
  using MailListener = std::function<void(const std::string& email, const std::string& token,
                                          const std::string& kind)>;
  // Told of every mail as it is sent: the address, the token and what the
  // mail is ("registration", "recovery_redeem", "email_change",
  // "remote_logout"). May be set while the service serves; the
  // listener is called with the service's lock held.
  void setMailListener(MailListener listener);
  // An account set up without a stored codeword proof, so recovery by
  // codeword needs the codeword itself.
  void addLegacyAccount(const std::string& user, const std::string& email,
                        const std::string& password, const std::string& codeword);
  bool hasAccount(const std::string& user) const;
  // Whether `password` is the password of `user`'s account (false for no
  // such account).
  bool passwordMatches(const std::string& user, const std::string& password) const;
  // The account's e-mail address ("" when there is no such account).
  std::string emailOf(const std::string& user) const;
  // A password account with the e-mail address "<user>@localhost"; false
  // (and nothing changes) when the name is taken or not a valid user name.
  bool addAccount(const std::string& user, const std::string& password);
  // The names of every account, in name order.
  std::vector<std::string> accountNames() const;
  // Keeps accounts and sessions in `path` from now on: loads what the file
  // holds (none when it does not exist yet) and rewrites it, through a
  // temporary file renamed over it, after every change. Returns "" or the
  // reason it cannot be used; a file that does not parse is left untouched.
  std::string useStateFile(const std::string& path);
  // The last time a connection of `user` was seen (milliseconds since 1970),
  // kept with the account; 0 when never.
  void noteLastSeen(const std::string& user, int64_t ms);
  int64_t lastSeenOf(const std::string& user) const;
  // Whether `user` names an account that was deleted (its name stays taken).
  bool wasDeleted(const std::string& user) const;
  // Ends every session of `user`, as a sign-out from another device does.
  // With `erase`, a later refresh of one of those sessions is refused with
  // the order to wipe the device. Call it with the core's lock held (the
  // ended access tokens leave its table through revokeToken).
  void endSessionsOf(const std::string& user, bool erase);

  static constexpr const char* kTermsVersion = app::kCurrentTermsVersion;
  static constexpr int64_t kExpiresIn = 3600;

 private:
  struct Secret {
    std::string salt, hash;  // hex; empty hash = none
  };
  struct Account {
    std::string email;
    Secret password;
    Secret codeword;            // the plain codeword (accounts without a proof)
    std::string codewordProof;  // base64url proof, when set
    std::string termsAccepted;
    int64_t termsAcceptedAt = 0;
    int64_t lastSeenMs = 0;
  };
  struct SessionRec {
    // The refresh token is kept as its SHA-256 digest (hex); the access token
    // lives only in memory, so after a restart a client refreshes once.
    std::string user, refreshHash, accessToken;
    std::string deviceLabel, platform, appVersion;
    int64_t createdAt = 0, refreshedAt = 0;
    // Every access token this run gave the session (memory only): a
    // connection opened with an older one ends with the session too.
    std::vector<std::string> issuedTokens;
  };
  struct Pending {
    std::string user, email, deviceCommit;
    std::string termsVersion;  // accepted with the registration's e-mail step
    // A password change: the redemption makes a new recovery phrase too.
    bool newCodeword = false;
    // A password change: the session that asked, which the redemption keeps.
    std::string sessionID;
  };
  struct Issued {
    std::string sessionID, accessToken, refreshToken;
  };

  using Handler = std::optional<Reply> (IdentityService::*)(std::string_view);
  std::optional<Reply> checkUsername(std::string_view p);
  std::optional<Reply> submitEmail(std::string_view p);
  std::optional<Reply> confirm(std::string_view p);
  std::optional<Reply> login(std::string_view p);
  std::optional<Reply> refresh(std::string_view p);
  std::optional<Reply> recoveryStart(std::string_view p);
  std::optional<Reply> recoveryConfirm(std::string_view p);
  std::optional<Reply> recoverByEmail(std::string_view p);
  std::optional<Reply> redeem(std::string_view p);
  std::optional<Reply> recoverByCodeword(std::string_view p);
  std::optional<Reply> changeEmailConfirm(std::string_view p);
  std::optional<Reply> logoutConfirm(std::string_view p);

  std::optional<Reply> accountRequestLocked(const std::string& user, const std::string& access,
                                            uint16_t type, std::string_view p);
  std::optional<Reply> remoteLogout(const std::string& user, const std::string& access,
                                    std::string_view p);
  std::optional<Reply> changePassword(const std::string& user, const std::string& access,
                                      std::string_view p);

  Issued openSession(const std::string& user, const std::string& label, const std::string& platform,
                     const std::string& appVersion);
  void endSession(const std::string& sessionID);
  // endSessionsOf with mu_ held, sparing the session `except`; the caller
  // writes the state file.
  void endSessionsOfLocked(const std::string& user, bool erase, const std::string& except = {});
  // New access and refresh tokens for a session (its old refresh token and,
  // for new connections, its old access token stop working).
  Issued renewSession(const std::string& sessionID);
  // The session that issued `accessToken` ("" for none).
  std::string sessionOpenedWith(const std::string& accessToken) const;
  // Gives session `s` the access token `token` (and the core's table too).
  void issueAccessToken(SessionRec& s, const std::string& token);
  bool codewordMatches(const Account& a, const std::string& codeword,
                       const std::string& proof) const;
  std::string mail(const std::string& email, const char* kind);
  static std::string newToken();
  // A recovery phrase the service makes (for accounts that bring none).
  static std::string newCodewordText();
  static Secret hashSecret(std::string_view secret);
  static bool secretMatches(const Secret& s, std::string_view secret);
  static std::string tokenDigest(std::string_view token);
  // Writes the state file when one is named and the state changed since the
  // last write (identity_store.cpp); called with mu_ held.
  void persistLocked();
  std::string encodeStateLocked() const;
  std::string decodeStateLocked(const std::string& text);

  mutable std::mutex mu_;
  MailListener onMail_;                           // guarded by mu_
  std::map<std::string, Account> accounts_;       // by user name
  std::map<std::string, SessionRec> sessions_;    // by session id
  std::map<std::string, Pending> registrations_;  // by confirmation token
  std::set<std::string> reserved_;                // user names of pending registrations
  std::map<std::string, std::string> recovery_;   // recovery token -> user
  std::map<std::string, Pending> redeem_;         // redeem token -> user, device
  std::map<std::string, std::pair<std::string, std::string>> emailChange_;  // token -> user, email
  struct LogoutLink {
    std::string sessionID;
    bool wipe = false;
  };
  std::map<std::string, LogoutLink> logoutLinks_;  // by token
  std::set<std::string> erased_;                   // ids of sessions ended with the order to wipe
  std::set<std::string> deleted_;                  // names of deleted accounts
  std::map<std::string, std::vector<std::string>> mail_;
  std::map<uint16_t, Reply> scripted_;  // by request type, used once
  std::optional<std::pair<std::string, std::optional<int64_t>>> logoutRefusal_;  // used once
  std::string statePath_;  // "" while everything stays in memory
  std::string lastSaved_;  // the text last written to statePath_
};

}  // namespace kandro::testing
