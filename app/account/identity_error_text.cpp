#include "app/account/identity_error_text.h"

#include <array>
#include <utility>

#include "app/client/dial_failure_text.h"
#include "app/client/identity_error.h"
#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

QString withNumber(const char* key, int64_t n) {
  QString text = app::localizedString(key);
  const auto at = text.indexOf(QLatin1String("%lld"));
  if (at >= 0) text.replace(at, 4, QString::number(n));
  return text;
}

}  // namespace

QString identityErrorText(const Error& error) {
  const auto* identity = errors::as<app::IdentityError>(error);
  if (!identity) return QString::fromStdString(error.message());
  switch (identity->kind) {
    case app::IdentityError::Kind::dialFailed:
      return app::couldNotReachText(identity->text);
    case app::IdentityError::Kind::badResponse:
      return app::localizedString("Unexpected response from the server");
    case app::IdentityError::Kind::server:
      break;
  }
  const std::string& code = identity->code;
  // Codes with a translated text.
  static constexpr std::array<std::pair<const char*, const char*>, 5> kLocalized = {{
      {"email_invalid", "That email address doesn't look valid"},
      {"email_disposable", "Disposable email addresses aren't accepted"},
      {"username_taken", "That username was just taken — pick another"},
      {"token_expired_or_used", "This confirmation link has expired or was already used"},
      {"wrong_device", "Open this link on the device where you started"},
  }};
  for (const auto& [known, text] : kLocalized) {
    if (code == known) return app::localizedString(text);
  }
  if (code == "username_not_allowed") return QStringLiteral("This username isn't allowed");
  if (code == "username_reserved") return QStringLiteral("This username is reserved");
  if (code == "too_many_attempts") {
    return identity->retryAfter
               ? withNumber("Too many attempts — try again in %llds", *identity->retryAfter)
               : app::localizedString("Too many attempts — try again later");
  }
  return QString::fromStdString(code);
}

}  // namespace kandro::account
