#include "app/client/confirmation_link_routing.h"

#include <QCoreApplication>

#include "app/client/app_notifications.h"
#include "app/client/identity_service.h"
#include "app/client/pending_tokens.h"
#include "app/platform/app_language.h"
#include "internal/errors/error.h"

namespace kandro::app {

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

void handleConfirmationLink(AppNotifications& bus, const QString& link) {
  const auto token = confirmationToken(link);
  if (!token) return;
  const QString type = confirmationType(link).value_or(QString());
  if (type == QLatin1String("email_change")) {
    deliverConfirmationToken(bus, ConfirmationKind::emailChange, *token);
  } else if (type == QLatin1String("recovery_redeem")) {
    deliverConfirmationToken(bus, ConfirmationKind::recoveryRedeem, *token);
  } else if (type == QLatin1String("remote_logout")) {
    // The saved server and TLS choice; the saved transport is not used.
    const IdentityService::Target target = IdentityService::savedTarget();
    IdentityService::onQueue<Result<int64_t>>(
        [token = *token, target] { return IdentityService::logoutConfirm(token, target); },
        QCoreApplication::instance(),
        [&bus](Result<int64_t> outcome) {
          const QString text = remoteLogoutNotice(outcome);
          bus.post([text](AppNotifications& b) { emit b.accountNotice(text); });
        });
  } else {
    deliverConfirmationToken(bus, ConfirmationKind::registration, *token);
  }
}

}  // namespace kandro::app
