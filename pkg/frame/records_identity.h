// Identity records: registration, login, token refresh, recovery, password
// and e-mail change, sessions, logout and terms (frame types 256 to 290).
// Keys not marked `always` are left out when empty.
//
// Thread safety: plain value types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pkg/frame/json_record.h"

namespace kandro::frame {

// Type 256.
struct IdentityRegisterCheckUsername {
  std::string Username{};

  static constexpr std::string_view kJsonName = "IdentityRegisterCheckUsername";
  static constexpr auto jsonFields() {
    using R = IdentityRegisterCheckUsername;
    return std::tuple{always("username", &R::Username)};
  }
  bool operator==(const IdentityRegisterCheckUsername&) const = default;
};

// Type 257.
struct IdentityRegisterCheckUsernameResult {
  bool Available = false;
  std::string Reason{};

  static constexpr std::string_view kJsonName = "IdentityRegisterCheckUsernameResult";
  static constexpr auto jsonFields() {
    using R = IdentityRegisterCheckUsernameResult;
    return std::tuple{always("available", &R::Available), omitEmpty("reason", &R::Reason)};
  }
  bool operator==(const IdentityRegisterCheckUsernameResult&) const = default;
};

// Type 258.
struct IdentityRegisterSubmitEmail {
  std::string Username{};
  std::string Email{};
  std::string Lang{};
  std::string TermsVersion{};
  std::string DeviceCommit{};

  static constexpr std::string_view kJsonName = "IdentityRegisterSubmitEmail";
  static constexpr auto jsonFields() {
    using R = IdentityRegisterSubmitEmail;
    return std::tuple{always("username", &R::Username), always("email", &R::Email),
                      omitEmpty("lang", &R::Lang), omitEmpty("terms_version", &R::TermsVersion),
                      omitEmpty("device_commit", &R::DeviceCommit)};
  }
  bool operator==(const IdentityRegisterSubmitEmail&) const = default;
};

// Type 259.
struct IdentityRegisterEmailResult {
  std::string Status{};
  std::string Error{};
  int64_t RetryAfter = 0;

  static constexpr std::string_view kJsonName = "IdentityRegisterEmailResult";
  static constexpr auto jsonFields() {
    using R = IdentityRegisterEmailResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("error", &R::Error),
                      omitEmpty("retry_after", &R::RetryAfter)};
  }
  bool operator==(const IdentityRegisterEmailResult&) const = default;
};

// Type 260.
struct IdentityRegisterConfirm {
  std::string ConfirmationToken{};
  std::string DeviceSecret{};
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};
  std::string NewCodewordAuth{};

  static constexpr std::string_view kJsonName = "IdentityRegisterConfirm";
  static constexpr auto jsonFields() {
    using R = IdentityRegisterConfirm;
    return std::tuple{always("confirmation_token", &R::ConfirmationToken),
                      omitEmpty("device_secret", &R::DeviceSecret),
                      omitEmpty("device_label", &R::DeviceLabel),
                      omitEmpty("platform", &R::Platform),
                      omitEmpty("app_version", &R::AppVersion),
                      omitEmpty("new_codeword_auth", &R::NewCodewordAuth)};
  }
  bool operator==(const IdentityRegisterConfirm&) const = default;
};

// Type 261.
struct IdentityRegisterComplete {
  std::string Username{};
  std::string Password{};
  std::string Codeword{};
  std::string SessionID{};
  std::string AccessToken{};
  std::string RefreshToken{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentityRegisterComplete";
  static constexpr auto jsonFields() {
    using R = IdentityRegisterComplete;
    return std::tuple{omitEmpty("username", &R::Username),
                      omitEmpty("password", &R::Password),
                      omitEmpty("codeword", &R::Codeword),
                      omitEmpty("session_id", &R::SessionID),
                      omitEmpty("access_token", &R::AccessToken),
                      omitEmpty("refresh_token", &R::RefreshToken),
                      omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentityRegisterComplete&) const = default;
};

// Type 262.
struct IdentityLogin {
  std::string Username{};
  std::string Password{};
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};

  static constexpr std::string_view kJsonName = "IdentityLogin";
  static constexpr auto jsonFields() {
    using R = IdentityLogin;
    return std::tuple{always("username", &R::Username), always("password", &R::Password),
                      omitEmpty("device_label", &R::DeviceLabel),
                      omitEmpty("platform", &R::Platform),
                      omitEmpty("app_version", &R::AppVersion)};
  }
  bool operator==(const IdentityLogin&) const = default;
};

// Type 263.
struct IdentityLoginResult {
  std::string SessionID{};
  std::string AccessToken{};
  std::string RefreshToken{};
  int64_t ExpiresIn = 0;
  std::string Error{};
  int64_t RetryAfter = 0;

  static constexpr std::string_view kJsonName = "IdentityLoginResult";
  static constexpr auto jsonFields() {
    using R = IdentityLoginResult;
    return std::tuple{omitEmpty("session_id", &R::SessionID),
                      omitEmpty("access_token", &R::AccessToken),
                      omitEmpty("refresh_token", &R::RefreshToken),
                      omitEmpty("expires_in", &R::ExpiresIn),
                      omitEmpty("error", &R::Error),
                      omitEmpty("retry_after", &R::RetryAfter)};
  }
  bool operator==(const IdentityLoginResult&) const = default;
};

// Type 264.
struct IdentityRefresh {
  std::string SessionID{};
  std::string RefreshToken{};
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};

  static constexpr std::string_view kJsonName = "IdentityRefresh";
  static constexpr auto jsonFields() {
    using R = IdentityRefresh;
    return std::tuple{
        always("session_id", &R::SessionID), always("refresh_token", &R::RefreshToken),
        omitEmpty("device_label", &R::DeviceLabel), omitEmpty("platform", &R::Platform),
        omitEmpty("app_version", &R::AppVersion)};
  }
  bool operator==(const IdentityRefresh&) const = default;
};

// Type 265.
struct IdentityRefreshResult {
  std::string AccessToken{};
  std::string RefreshToken{};
  int64_t ExpiresIn = 0;
  std::string Error{};
  bool Wipe = false;

  static constexpr std::string_view kJsonName = "IdentityRefreshResult";
  static constexpr auto jsonFields() {
    using R = IdentityRefreshResult;
    return std::tuple{omitEmpty("access_token", &R::AccessToken),
                      omitEmpty("refresh_token", &R::RefreshToken),
                      omitEmpty("expires_in", &R::ExpiresIn), omitEmpty("error", &R::Error),
                      omitEmpty("wipe", &R::Wipe)};
  }
  bool operator==(const IdentityRefreshResult&) const = default;
};

// Type 266. An empty SessionID ends the own session; Confirm names how the user
// confirms ending other sessions.
struct IdentityLogout {
  std::string SessionID{};
  bool AllOthers = false;
  bool Wipe = false;
  std::string Confirm{};
  std::string Codeword{};
  std::string CodewordAuth{};
  std::string Lang{};

  static constexpr std::string_view kJsonName = "IdentityLogout";
  static constexpr auto jsonFields() {
    using R = IdentityLogout;
    return std::tuple{omitEmpty("session_id", &R::SessionID),
                      omitEmpty("all_others", &R::AllOthers),
                      omitEmpty("wipe", &R::Wipe),
                      omitEmpty("confirm", &R::Confirm),
                      omitEmpty("codeword", &R::Codeword),
                      omitEmpty("codeword_auth", &R::CodewordAuth),
                      omitEmpty("lang", &R::Lang)};
  }
  bool operator==(const IdentityLogout&) const = default;
};

// Type 267.
struct IdentityRecoveryStart {
  std::string Email{};

  static constexpr std::string_view kJsonName = "IdentityRecoveryStart";
  static constexpr auto jsonFields() {
    using R = IdentityRecoveryStart;
    return std::tuple{always("email", &R::Email)};
  }
  bool operator==(const IdentityRecoveryStart&) const = default;
};

// Type 268.
struct IdentityRecoveryStartResult {
  std::string RecoveryToken{};
  std::string MaskedHint{};

  static constexpr std::string_view kJsonName = "IdentityRecoveryStartResult";
  static constexpr auto jsonFields() {
    using R = IdentityRecoveryStartResult;
    return std::tuple{always("recovery_token", &R::RecoveryToken),
                      omitEmpty("masked_hint", &R::MaskedHint)};
  }
  bool operator==(const IdentityRecoveryStartResult&) const = default;
};

// Type 269.
struct IdentityRecoveryConfirm {
  std::string RecoveryToken{};
  std::string Codeword{};
  std::string CodewordAuth{};
  std::string DeviceCommit{};
  std::string Lang{};

  static constexpr std::string_view kJsonName = "IdentityRecoveryConfirm";
  static constexpr auto jsonFields() {
    using R = IdentityRecoveryConfirm;
    return std::tuple{always("recovery_token", &R::RecoveryToken), always("codeword", &R::Codeword),
                      omitEmpty("codeword_auth", &R::CodewordAuth),
                      omitEmpty("device_commit", &R::DeviceCommit), omitEmpty("lang", &R::Lang)};
  }
  bool operator==(const IdentityRecoveryConfirm&) const = default;
};

// Type 270.
struct IdentityRecoveryConfirmResult {
  std::string Status{};
  std::string Error{};
  int64_t RetryAfter = 0;

  static constexpr std::string_view kJsonName = "IdentityRecoveryConfirmResult";
  static constexpr auto jsonFields() {
    using R = IdentityRecoveryConfirmResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("error", &R::Error),
                      omitEmpty("retry_after", &R::RetryAfter)};
  }
  bool operator==(const IdentityRecoveryConfirmResult&) const = default;
};

// Type 271.
struct IdentityAccountDelete {
  bool Confirm = false;

  static constexpr std::string_view kJsonName = "IdentityAccountDelete";
  static constexpr auto jsonFields() {
    using R = IdentityAccountDelete;
    return std::tuple{always("confirm", &R::Confirm)};
  }
  bool operator==(const IdentityAccountDelete&) const = default;
};

// Type 272, the answer to 271.
struct IdentityAccountDeleteResult {
  std::string Status{};

  static constexpr std::string_view kJsonName = "IdentityAccountDeleteResult";
  static constexpr auto jsonFields() {
    using R = IdentityAccountDeleteResult;
    return std::tuple{omitEmpty("status", &R::Status)};
  }
  bool operator==(const IdentityAccountDeleteResult&) const = default;
};

// Type 273.
struct IdentityChangePassword {
  std::string Codeword{};
  std::string CodewordAuth{};
  std::string DeviceCommit{};
  std::string Lang{};

  static constexpr std::string_view kJsonName = "IdentityChangePassword";
  static constexpr auto jsonFields() {
    using R = IdentityChangePassword;
    return std::tuple{always("codeword", &R::Codeword),
                      omitEmpty("codeword_auth", &R::CodewordAuth),
                      omitEmpty("device_commit", &R::DeviceCommit), omitEmpty("lang", &R::Lang)};
  }
  bool operator==(const IdentityChangePassword&) const = default;
};

// Type 274, the answer to 273.
struct IdentityChangePasswordResult {
  std::string AccessToken{};
  std::string RefreshToken{};
  int64_t ExpiresIn = 0;
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentityChangePasswordResult";
  static constexpr auto jsonFields() {
    using R = IdentityChangePasswordResult;
    return std::tuple{omitEmpty("access_token", &R::AccessToken),
                      omitEmpty("refresh_token", &R::RefreshToken),
                      omitEmpty("expires_in", &R::ExpiresIn), omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentityChangePasswordResult&) const = default;
};

// Type 275.
struct IdentityChangeEmail {
  std::string NewEmail{};
  std::string Codeword{};
  std::string CodewordAuth{};
  std::string Lang{};

  static constexpr std::string_view kJsonName = "IdentityChangeEmail";
  static constexpr auto jsonFields() {
    using R = IdentityChangeEmail;
    return std::tuple{always("new_email", &R::NewEmail), always("codeword", &R::Codeword),
                      omitEmpty("codeword_auth", &R::CodewordAuth), omitEmpty("lang", &R::Lang)};
  }
  bool operator==(const IdentityChangeEmail&) const = default;
};

// Type 276, the answer to 275.
struct IdentityChangeEmailResult {
  std::string Status{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentityChangeEmailResult";
  static constexpr auto jsonFields() {
    using R = IdentityChangeEmailResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentityChangeEmailResult&) const = default;
};

// Type 277.
struct IdentityChangeEmailConfirm {
  std::string ConfirmationToken{};

  static constexpr std::string_view kJsonName = "IdentityChangeEmailConfirm";
  static constexpr auto jsonFields() {
    using R = IdentityChangeEmailConfirm;
    return std::tuple{always("confirmation_token", &R::ConfirmationToken)};
  }
  bool operator==(const IdentityChangeEmailConfirm&) const = default;
};

// Type 278.
struct IdentityChangeEmailConfirmResult {
  std::string Status{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentityChangeEmailConfirmResult";
  static constexpr auto jsonFields() {
    using R = IdentityChangeEmailConfirmResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentityChangeEmailConfirmResult&) const = default;
};

// Type 279.
struct IdentityRecoveryRedeem {
  std::string RedeemToken{};
  std::string DeviceSecret{};
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};
  std::string NewCodewordAuth{};

  static constexpr std::string_view kJsonName = "IdentityRecoveryRedeem";
  static constexpr auto jsonFields() {
    using R = IdentityRecoveryRedeem;
    return std::tuple{always("redeem_token", &R::RedeemToken),
                      omitEmpty("device_secret", &R::DeviceSecret),
                      omitEmpty("device_label", &R::DeviceLabel),
                      omitEmpty("platform", &R::Platform),
                      omitEmpty("app_version", &R::AppVersion),
                      omitEmpty("new_codeword_auth", &R::NewCodewordAuth)};
  }
  bool operator==(const IdentityRecoveryRedeem&) const = default;
};

// Type 280.
struct IdentityRecoveryRedeemResult {
  std::string Username{};
  std::string Password{};
  std::string Codeword{};
  std::string SessionID{};
  std::string AccessToken{};
  std::string RefreshToken{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentityRecoveryRedeemResult";
  static constexpr auto jsonFields() {
    using R = IdentityRecoveryRedeemResult;
    return std::tuple{omitEmpty("username", &R::Username),
                      omitEmpty("password", &R::Password),
                      omitEmpty("codeword", &R::Codeword),
                      omitEmpty("session_id", &R::SessionID),
                      omitEmpty("access_token", &R::AccessToken),
                      omitEmpty("refresh_token", &R::RefreshToken),
                      omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentityRecoveryRedeemResult&) const = default;
};

// Type 281.
struct IdentityRecoverByCodeword {
  std::string Username{};
  std::string Codeword{};
  std::string CodewordAuth{};
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};
  std::string Lang{};
  std::string NewCodewordAuth{};

  static constexpr std::string_view kJsonName = "IdentityRecoverByCodeword";
  static constexpr auto jsonFields() {
    using R = IdentityRecoverByCodeword;
    return std::tuple{always("username", &R::Username),
                      always("codeword", &R::Codeword),
                      omitEmpty("codeword_auth", &R::CodewordAuth),
                      omitEmpty("device_label", &R::DeviceLabel),
                      omitEmpty("platform", &R::Platform),
                      omitEmpty("app_version", &R::AppVersion),
                      omitEmpty("lang", &R::Lang),
                      omitEmpty("new_codeword_auth", &R::NewCodewordAuth)};
  }
  bool operator==(const IdentityRecoverByCodeword&) const = default;
};

// Type 282.
struct IdentityRecoverByCodewordResult {
  std::string Username{};
  std::string Password{};
  std::string Codeword{};
  std::string SessionID{};
  std::string AccessToken{};
  std::string RefreshToken{};
  std::string Error{};
  int64_t RetryAfter = 0;

  static constexpr std::string_view kJsonName = "IdentityRecoverByCodewordResult";
  static constexpr auto jsonFields() {
    using R = IdentityRecoverByCodewordResult;
    return std::tuple{omitEmpty("username", &R::Username),
                      omitEmpty("password", &R::Password),
                      omitEmpty("codeword", &R::Codeword),
                      omitEmpty("session_id", &R::SessionID),
                      omitEmpty("access_token", &R::AccessToken),
                      omitEmpty("refresh_token", &R::RefreshToken),
                      omitEmpty("error", &R::Error),
                      omitEmpty("retry_after", &R::RetryAfter)};
  }
  bool operator==(const IdentityRecoverByCodewordResult&) const = default;
};

// One login session of the account.
struct IdentitySession {
  std::string SessionID{};
  std::string DeviceLabel{};
  std::string Platform{};
  std::string AppVersion{};
  int64_t CreatedAt = 0;
  int64_t RefreshedAt = 0;
  std::string LastTransport{};
  std::string LastIP{};
  bool Current = false;
  bool Online = false;

  static constexpr std::string_view kJsonName = "IdentitySession";
  static constexpr auto jsonFields() {
    using R = IdentitySession;
    return std::tuple{always("session_id", &R::SessionID),
                      omitEmpty("device_label", &R::DeviceLabel),
                      omitEmpty("platform", &R::Platform),
                      omitEmpty("app_version", &R::AppVersion),
                      always("created_at", &R::CreatedAt),
                      always("refreshed_at", &R::RefreshedAt),
                      omitEmpty("last_transport", &R::LastTransport),
                      omitEmpty("last_ip", &R::LastIP),
                      omitEmpty("current", &R::Current),
                      omitEmpty("online", &R::Online)};
  }
  bool operator==(const IdentitySession&) const = default;
};

// Type 284, the answer to the session list request (283).
struct IdentitySessionsResult {
  std::vector<IdentitySession> Sessions{};
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentitySessionsResult";
  static constexpr auto jsonFields() {
    using R = IdentitySessionsResult;
    return std::tuple{omitEmpty("sessions", &R::Sessions), omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentitySessionsResult&) const = default;
};

// Type 285.
struct IdentityLogoutResult {
  std::string Status{};
  int64_t Ended = 0;
  std::string Error{};
  int64_t RetryAfter = 0;

  static constexpr std::string_view kJsonName = "IdentityLogoutResult";
  static constexpr auto jsonFields() {
    using R = IdentityLogoutResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("ended", &R::Ended),
                      omitEmpty("error", &R::Error), omitEmpty("retry_after", &R::RetryAfter)};
  }
  bool operator==(const IdentityLogoutResult&) const = default;
};

// Type 286.
struct IdentityLogoutConfirm {
  std::string ConfirmationToken{};

  static constexpr std::string_view kJsonName = "IdentityLogoutConfirm";
  static constexpr auto jsonFields() {
    using R = IdentityLogoutConfirm;
    return std::tuple{always("confirmation_token", &R::ConfirmationToken)};
  }
  bool operator==(const IdentityLogoutConfirm&) const = default;
};

// Type 287. An empty Accept only asks for the current terms.
struct IdentityTerms {
  std::string Accept{};

  static constexpr std::string_view kJsonName = "IdentityTerms";
  static constexpr auto jsonFields() {
    using R = IdentityTerms;
    return std::tuple{omitEmpty("accept", &R::Accept)};
  }
  bool operator==(const IdentityTerms&) const = default;
};

// Type 288.
struct IdentityTermsResult {
  std::string TermsVersion{};
  int64_t AcceptedAt = 0;
  std::string Error{};

  static constexpr std::string_view kJsonName = "IdentityTermsResult";
  static constexpr auto jsonFields() {
    using R = IdentityTermsResult;
    return std::tuple{omitEmpty("terms_version", &R::TermsVersion),
                      omitEmpty("accepted_at", &R::AcceptedAt), omitEmpty("error", &R::Error)};
  }
  bool operator==(const IdentityTermsResult&) const = default;
};

// Type 289.
struct IdentityRecoverByEmail {
  std::string Email{};
  std::string DeviceCommit{};
  std::string Lang{};

  static constexpr std::string_view kJsonName = "IdentityRecoverByEmail";
  static constexpr auto jsonFields() {
    using R = IdentityRecoverByEmail;
    return std::tuple{always("email", &R::Email), omitEmpty("device_commit", &R::DeviceCommit),
                      omitEmpty("lang", &R::Lang)};
  }
  bool operator==(const IdentityRecoverByEmail&) const = default;
};

// Type 290.
struct IdentityRecoverByEmailResult {
  std::string Status{};
  std::string Error{};
  int64_t RetryAfter = 0;

  static constexpr std::string_view kJsonName = "IdentityRecoverByEmailResult";
  static constexpr auto jsonFields() {
    using R = IdentityRecoverByEmailResult;
    return std::tuple{omitEmpty("status", &R::Status), omitEmpty("error", &R::Error),
                      omitEmpty("retry_after", &R::RetryAfter)};
  }
  bool operator==(const IdentityRecoverByEmailResult&) const = default;
};

}  // namespace kandro::frame
