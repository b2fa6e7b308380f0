#include "app/account/recovery/recovery_error_text.h"

#include "app/client/dial_failure_text.h"
#include "app/client/identity_error.h"
#include "app/platform/app_language.h"

namespace kandro::account {
namespace {

// A localised format with one placeholder (`marker`) filled with `value`.
QString filled(const char* key, QLatin1String marker, const QString& value) {
  QString text = app::localizedString(key);
  const auto at = text.indexOf(marker);
  if (at >= 0) text.replace(at, marker.size(), value);
  return text;
}

}  // namespace

QString recoveryErrorText(const Error& error) {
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
  if (code == "invalid_credentials") {
    return app::localizedString("Unknown username or wrong recovery phrase");
  }
  if (code == "token_expired_or_used") {
    return app::localizedString("This recovery link has expired or was already used");
  }
  if (code == "wrong_device") {
    return app::localizedString("Open this link on the device where you started");
  }
  if (code == "too_many_attempts") {
    if (!identity->retryAfter) return app::localizedString("Too many attempts — try again later");
    return filled("Too many attempts — try again in %llds", QLatin1String("%lld"),
                  QString::number(*identity->retryAfter));
  }
  return QString::fromStdString(code);
}

}  // namespace kandro::account
