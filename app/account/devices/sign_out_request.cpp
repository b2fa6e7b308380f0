#include "app/account/devices/sign_out_request.h"

#include <QJsonDocument>

#include "app/platform/app_language.h"

namespace kandro::account {

namespace {

QString withNumber(const char* key, int64_t n) {
  QString text = app::localizedString(key);
  text.replace(QLatin1String("%lld"), QString::number(n));
  return text;
}

// A JSON number that is a whole number of seconds.
std::optional<int64_t> integerMember(const QJsonObject& json, const char* name) {
  const QJsonValue v = json.value(QLatin1String(name));
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (d < -9.2e18 || d > 9.2e18 || d != static_cast<double>(static_cast<int64_t>(d))) {
    return std::nullopt;
  }
  return static_cast<int64_t>(d);
}

QString textMember(const QJsonObject& json, const char* name) {
  const QJsonValue v = json.value(QLatin1String(name));
  return v.isString() ? v.toString() : QString();
}

QString unreachable() {
  return app::localizedString(
      "Couldn't reach the server \u2014 check your connection and try again");
}

}  // namespace

QByteArray signOutRequest(const PendingSignOut& pending, bool byEmail, const QString& codeword) {
  QJsonObject request;
  request.insert(QStringLiteral("wipe"), pending.wipe);
  request.insert(QStringLiteral("confirm"),
                 byEmail ? QStringLiteral("email") : QStringLiteral("codeword"));
  if (pending.sessionId) {
    request.insert(QStringLiteral("session_id"), *pending.sessionId);
  } else {
    request.insert(QStringLiteral("all_others"), true);
  }
  if (!byEmail) request.insert(QStringLiteral("codeword"), codeword);
  return QJsonDocument(request).toJson(QJsonDocument::Compact);
}

int64_t tooNewHours(std::optional<int64_t> retryAfter) {
  const int64_t r = retryAfter.value_or(0);
  if (r < 1) return 1;
  // Rounded up without overflowing for the largest values.
  return r / 3600 + (r % 3600 != 0 ? 1 : 0);
}

bool signOutDone(const std::optional<QJsonObject>& reply) {
  return reply && textMember(*reply, "status") == QLatin1String("done");
}

std::optional<QString> signOutNotice(const std::optional<QJsonObject>& reply) {
  if (!reply) return unreachable();
  const QString status = textMember(*reply, "status");
  if (status == QLatin1String("done")) return std::nullopt;
  if (status == QLatin1String("confirmation_sent")) {
    return app::localizedString(
        "We sent a confirmation link to your account's email. Open it on this device to finish.");
  }
  const QString error = textMember(*reply, "error");
  const auto retryAfter = integerMember(*reply, "retry_after");
  if (error == QLatin1String("invalid_codeword")) {
    return app::localizedString("That recovery phrase doesn't match this account");
  }
  if (error == QLatin1String("session_too_new")) {
    return withNumber(
        "This device signed in less than a day ago and cannot sign out other devices yet. Try "
        "again in %lld h.",
        tooNewHours(retryAfter));
  }
  if (error == QLatin1String("session_not_found")) {
    return app::localizedString("That device is already signed out");
  }
  if (error == QLatin1String("rate_limited")) {
    return app::localizedString("Too many attempts. Try again in a minute.");
  }
  if (error == QLatin1String("too_many_attempts")) {
    return retryAfter ? withNumber("Too many attempts \u2014 try again in %llds", *retryAfter)
                      : app::localizedString("Too many attempts \u2014 try again later");
  }
  return unreachable();
}

}  // namespace kandro::account
