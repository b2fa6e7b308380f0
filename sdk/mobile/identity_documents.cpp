#include "sdk/mobile/identity_documents.h"

#include <tuple>

#include "sdk/client/account/identity_error.h"

namespace kandro::mobile {
namespace {

struct ErrorDocument {
  std::string Error{};
  int64_t RetryAfter = 0;
  bool Wipe = false;

  static constexpr std::string_view kJsonName = "ErrorDocument";
  static constexpr auto jsonFields() {
    using R = ErrorDocument;
    return std::tuple{frame::always("error", &R::Error),
                      frame::omitEmpty("retry_after", &R::RetryAfter),
                      frame::omitEmpty("wipe", &R::Wipe)};
  }
};

struct PasswordTokens {
  std::string AccessToken{};
  int64_t ExpiresIn = 0;
  std::string RefreshToken{};

  static constexpr std::string_view kJsonName = "PasswordTokens";
  static constexpr auto jsonFields() {
    using R = PasswordTokens;
    return std::tuple{frame::always("access_token", &R::AccessToken),
                      frame::always("expires_in", &R::ExpiresIn),
                      frame::always("refresh_token", &R::RefreshToken)};
  }
};

template <typename T>
std::string encodeOr(const T& record, std::string_view fallback) {
  auto body = frame::encodeJson(record);
  return body.ok() ? std::move(*body) : std::string(fallback);
}

}  // namespace

std::string identityErrorJSON(const Error& err) {
  ErrorDocument doc;
  if (const auto* idErr = errors::as<client::IdentityError>(err)) {
    doc.Error = idErr->Code;
    doc.RetryAfter = idErr->RetryAfter > 0 ? idErr->RetryAfter : 0;
    doc.Wipe = idErr->Wipe;
  } else {
    doc.Error = err.message();
  }
  return encodeOr(doc, kMarshalFailedDoc);
}

std::string passwordChangedJSON(const std::string& accessToken, const std::string& refreshToken,
                                int64_t expiresIn, const std::string& error) {
  if (!error.empty()) return encodeOr(ErrorDocument{error, 0, false}, kMarshalFailedDoc);
  return encodeOr(PasswordTokens{accessToken, expiresIn, refreshToken}, kMarshalFailedDoc);
}

}  // namespace kandro::mobile
