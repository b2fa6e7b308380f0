#include "app/client/confirmation_link.h"

#include <QCoreApplication>
#include <QUrl>
#include <QUrlQuery>

#include "app/client/app_language.h"
#include "app/client/app_notifications.h"
#include "app/client/identity_service.h"
#include "app/client/pending_tokens.h"
#include "internal/errors/error.h"

namespace kandro::app {

namespace {

// The value of the first query item named `name`, empty or not.
std::optional<QString> firstQueryItem(const QUrl& url, const QString& name) {
  const QUrlQuery query(url);
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
    if (key == name) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> confirmationToken(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.scheme().toLower() != QLatin1String("https")) return std::nullopt;
  if (url.host().toLower() != QLatin1String(kConfirmationHost)) return std::nullopt;
  if (url.path() != QLatin1String("/confirm")) return std::nullopt;
  // A later "token" item is never looked at, even when the first is empty.
  auto token = firstQueryItem(url, QStringLiteral("token"));
  if (!token || token->isEmpty()) return std::nullopt;
  return token;
}

std::optional<QString> confirmationType(const QString& link) {
  auto type = firstQueryItem(QUrl(link, QUrl::StrictMode), QStringLiteral("type"));
  if (!type || type->isEmpty()) return std::nullopt;
  return type;
}

QString remoteLogoutNotice(const Result<int64_t>& outcome) {
  if (outcome.ok()) {
    return localizedString("Signed out on other devices: %1").arg(*outcome);
  }
  const auto* identity = errors::as<IdentityError>(outcome.error());
  if (identity && identity->kind == IdentityError::Kind::server &&
      identity->code == "token_expired_or_used") {
    return localizedString("This confirmation link has expired or was already used");
  }
  return localizedString("Couldn't reach the server \u2014 check your connection and try again");
}

void handleConfirmationLink(const QString& link) {
  const auto token = confirmationToken(link);
  if (!token) return;
  const QString type = confirmationType(link).value_or(QString());
  if (type == QLatin1String("email_change")) {
    deliverConfirmationToken(ConfirmationKind::emailChange, *token);
  } else if (type == QLatin1String("recovery_redeem")) {
    deliverConfirmationToken(ConfirmationKind::recoveryRedeem, *token);
  } else if (type == QLatin1String("remote_logout")) {
    // The saved server and TLS choice; the saved transport is not used.
    const IdentityService::Target target = IdentityService::savedTarget();
    IdentityService::onQueue<Result<int64_t>>(
        [token = *token, target] { return IdentityService::logoutConfirm(token, target); },
        QCoreApplication::instance(),
        [](Result<int64_t> outcome) {
          const QString text = remoteLogoutNotice(outcome);
          AppNotifications::post([text](AppNotifications& bus) { emit bus.accountNotice(text); });
        });
  } else {
    deliverConfirmationToken(ConfirmationKind::registration, *token);
  }
}

}  // namespace kandro::app
