#include "app/client/pending_tokens.h"

#include "app/client/app_notifications.h"

namespace kandro::app {

void PendingToken::set(QString token) {
  std::lock_guard lock(mu_);
  value_ = std::move(token);
}

void PendingToken::clear() {
  std::lock_guard lock(mu_);
  value_.reset();
}

std::optional<QString> PendingToken::take() {
  std::lock_guard lock(mu_);
  std::optional<QString> out = std::move(value_);
  value_.reset();
  return out;
}

PendingToken& PendingEmailChangeToken() {
  static PendingToken holder;
  return holder;
}

PendingToken& PendingRecoveryRedeemToken() {
  static PendingToken holder;
  return holder;
}

PendingToken& PendingRegistrationToken() {
  static PendingToken holder;
  return holder;
}

void deliverConfirmationToken(AppNotifications& bus, ConfirmationKind kind, const QString& token) {
  switch (kind) {
    case ConfirmationKind::emailChange:
      PendingEmailChangeToken().set(token);
      bus.post(
          [token](AppNotifications& b) { emit b.emailChangeConfirmationTokenReceived(token); });
      return;
    case ConfirmationKind::recoveryRedeem:
      PendingRecoveryRedeemToken().set(token);
      bus.post([token](AppNotifications& b) { emit b.recoveryRedeemTokenReceived(token); });
      return;
    case ConfirmationKind::registration:
      PendingRegistrationToken().set(token);
      bus.post(
          [token](AppNotifications& b) { emit b.registrationConfirmationTokenReceived(token); });
      return;
  }
}

}  // namespace kandro::app
