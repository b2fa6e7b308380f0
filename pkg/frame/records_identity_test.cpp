#include "pkg/frame/records_identity.h"

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::golden;

TEST(IdentityRecordsTest, GoldenRequests) {
  testing::runAll({
      golden("login with an empty password", IdentityLogin{.Username = "al"},
             R"({"username":"al","password":""})"),
      golden("login with device details",
             IdentityLogin{.Username = "al",
                           .Password = "pw",
                           .DeviceLabel = "Desk",
                           .Platform = "linux",
                           .AppVersion = "1.2"},
             R"({"username":"al","password":"pw","device_label":"Desk","platform":"linux",)"
             R"("app_version":"1.2"})"),
      golden("terms request without acceptance", IdentityTerms{}, "{}"),
      golden("terms acceptance", IdentityTerms{.Accept = "3"}, R"({"accept":"3"})"),
      golden("logout of every other session",
             IdentityLogout{.AllOthers = true,
                            .Wipe = true,
                            .Confirm = "codeword",
                            .CodewordAuth = "cA==",
                            .Lang = "en"},
             R"({"all_others":true,"wipe":true,"confirm":"codeword","codeword_auth":"cA==",)"
             R"("lang":"en"})"),
      golden("logout of one session", IdentityLogout{.SessionID = "s", .Codeword = "w"},
             R"({"session_id":"s","codeword":"w"})"),
      golden("account delete writes confirm false", IdentityAccountDelete{},
             R"({"confirm":false})"),
      golden("check username", IdentityRegisterCheckUsername{}, R"({"username":""})"),
      golden("submit email",
             IdentityRegisterSubmitEmail{.Username = "u",
                                         .Email = "e@x",
                                         .Lang = "de",
                                         .TermsVersion = "3",
                                         .DeviceCommit = "dc"},
             R"({"username":"u","email":"e@x","lang":"de","terms_version":"3",)"
             R"("device_commit":"dc"})"),
      golden("register confirm",
             IdentityRegisterConfirm{
                 .ConfirmationToken = "t", .DeviceSecret = "s", .NewCodewordAuth = "n"},
             R"({"confirmation_token":"t","device_secret":"s","new_codeword_auth":"n"})"),
      golden("refresh", IdentityRefresh{.SessionID = "s", .RefreshToken = "r"},
             R"({"session_id":"s","refresh_token":"r"})"),
      golden("recovery start", IdentityRecoveryStart{.Email = "a@b"}, R"({"email":"a@b"})"),
      golden("recovery confirm keeps both required keys", IdentityRecoveryConfirm{},
             R"({"recovery_token":"","codeword":""})"),
      golden("change password",
             IdentityChangePassword{.Codeword = "", .CodewordAuth = "p", .DeviceCommit = "d"},
             R"({"codeword":"","codeword_auth":"p","device_commit":"d"})"),
      golden("change email", IdentityChangeEmail{.NewEmail = "n@x", .CodewordAuth = "p"},
             R"({"new_email":"n@x","codeword":"","codeword_auth":"p"})"),
      golden("change email confirm", IdentityChangeEmailConfirm{.ConfirmationToken = "t"},
             R"({"confirmation_token":"t"})"),
      golden("recovery redeem", IdentityRecoveryRedeem{.RedeemToken = "t", .Platform = "linux"},
             R"({"redeem_token":"t","platform":"linux"})"),
      golden("recover by codeword",
             IdentityRecoverByCodeword{
                 .Username = "u", .Codeword = "c", .Lang = "fr", .NewCodewordAuth = "n"},
             R"({"username":"u","codeword":"c","lang":"fr","new_codeword_auth":"n"})"),
      golden("logout confirm", IdentityLogoutConfirm{.ConfirmationToken = "t"},
             R"({"confirmation_token":"t"})"),
      golden("recover by email", IdentityRecoverByEmail{.Email = "e", .DeviceCommit = "d"},
             R"({"email":"e","device_commit":"d"})"),
  });
}

TEST(IdentityRecordsTest, GoldenAnswers) {
  testing::runAll({
      golden("username taken", IdentityRegisterCheckUsernameResult{.Reason = "taken"},
             R"({"available":false,"reason":"taken"})"),
      golden("email result with wait",
             IdentityRegisterEmailResult{.Status = "wait", .RetryAfter = 60},
             R"({"status":"wait","retry_after":60})"),
      golden("register complete",
             IdentityRegisterComplete{.Username = "u",
                                      .Password = "p",
                                      .Codeword = "c",
                                      .SessionID = "s",
                                      .AccessToken = "a",
                                      .RefreshToken = "r"},
             R"({"username":"u","password":"p","codeword":"c","session_id":"s",)"
             R"("access_token":"a","refresh_token":"r"})"),
      golden("login refused", IdentityLoginResult{.Error = "bad password", .RetryAfter = 5},
             R"({"error":"bad password","retry_after":5})"),
      golden("refresh with wipe",
             IdentityRefreshResult{.AccessToken = "a", .ExpiresIn = 3600, .Wipe = true},
             R"({"access_token":"a","expires_in":3600,"wipe":true})"),
      golden("recovery start result", IdentityRecoveryStartResult{.MaskedHint = "a***@b"},
             R"({"recovery_token":"","masked_hint":"a***@b"})"),
      golden("empty answers are {}", IdentityRecoveryConfirmResult{}, "{}"),
      golden("account delete answer", IdentityAccountDeleteResult{.Status = "deleted"},
             R"({"status":"deleted"})"),
      golden("change password answer",
             IdentityChangePasswordResult{.AccessToken = "a", .RefreshToken = "r", .ExpiresIn = 10},
             R"({"access_token":"a","refresh_token":"r","expires_in":10})"),
      golden("change email answer", IdentityChangeEmailResult{.Error = "bad"},
             R"({"error":"bad"})"),
      golden(
          "sessions",
          IdentitySessionsResult{
              .Sessions = {{.SessionID = "s1", .CreatedAt = 1, .RefreshedAt = 2, .Current = true},
                           {.SessionID = "s2",
                            .DeviceLabel = "Mac",
                            .Platform = "macos",
                            .AppVersion = "1.0",
                            .CreatedAt = 3,
                            .RefreshedAt = 4,
                            .LastTransport = "quic",
                            .LastIP = "203.0.113.5",
                            .Online = true}}},
          R"({"sessions":[{"session_id":"s1","created_at":1,"refreshed_at":2,)"
          R"("current":true},{"session_id":"s2","device_label":"Mac","platform":"macos",)"
          R"("app_version":"1.0","created_at":3,"refreshed_at":4,"last_transport":"quic",)"
          R"("last_ip":"203.0.113.5","online":true}]})"),
      golden("logout result", IdentityLogoutResult{.Status = "done", .Ended = 2},
             R"({"status":"done","ended":2})"),
      golden("terms result", IdentityTermsResult{.TermsVersion = "2024-01", .AcceptedAt = 17},
             R"({"terms_version":"2024-01","accepted_at":17})"),
      golden("redeem result", IdentityRecoveryRedeemResult{.SessionID = "s"},
             R"({"session_id":"s"})"),
      golden("codeword recovery result",
             IdentityRecoverByCodewordResult{.Error = "wait", .RetryAfter = 9},
             R"({"error":"wait","retry_after":9})"),
      golden("email confirm result", IdentityChangeEmailConfirmResult{.Status = "email_changed"},
             R"({"status":"email_changed"})"),
      golden("recover by email result",
             IdentityRecoverByEmailResult{.Status = "recovery_link_sent"},
             R"({"status":"recovery_link_sent"})"),
  });
}

}  // namespace
}  // namespace kandro::frame
