#include "app/account/email_change_confirm.h"

#include "app/account/identity_error_text.h"
#include "app/client/identity_error.h"
#include "app/client/identity_service.h"
#include "app/platform/app_language.h"

namespace kandro::account {

using app::IdentityService;

namespace {

void confirmWithIdentityService(const QString& token, QObject* context,
                                std::function<void(Result<QJsonObject>)> done) {
  IdentityService::runAsync(IdentityService::savedTarget(), IdentityService::kTimeoutMs,
                            std::nullopt, IdentityService::changeEmailConfirm(token), context,
                            std::move(done));
}

}  // namespace

EmailChangeConfirmViewModel::EmailChangeConfirmViewModel(QObject* parent)
    : EmailChangeConfirmViewModel(&confirmWithIdentityService, parent) {}

EmailChangeConfirmViewModel::EmailChangeConfirmViewModel(Exchange exchange, QObject* parent)
    : QObject(parent), exchange_(std::move(exchange)) {}

void EmailChangeConfirmViewModel::reset() {
  isRedeeming_ = false;
  succeeded_ = false;
  setPhase(Phase::Redeeming);
}

void EmailChangeConfirmViewModel::redeem(const QString& token) {
  if (isRedeeming_ || succeeded_) return;
  const QString trimmed = token.trimmed();
  if (trimmed.isEmpty()) {
    // Nothing to confirm: say so instead of waiting in the redeeming phase,
    // which the sheet offers no way out of.
    setPhase(Phase::Failed, app::localizedString("This confirmation link is incomplete"));
    return;
  }
  isRedeeming_ = true;
  setPhase(Phase::Redeeming);
  exchange_(trimmed, this, [this](Result<QJsonObject> reply) {
    if (reply.ok() && IdentityService::isEmailChanged(*reply)) {
      succeeded_ = true;
      setPhase(Phase::Success);
      return;
    }
    isRedeeming_ = false;
    setPhase(Phase::Failed,
             failureTextFor(reply.ok() ? app::IdentityError::badResponse() : reply.error()));
  });
}

QString EmailChangeConfirmViewModel::failureTextFor(const Error& error) {
  const auto* identity = errors::as<app::IdentityError>(error);
  if (identity && identity->kind == app::IdentityError::Kind::server &&
      identity->code == "token_expired_or_used") {
    return app::localizedString("This link has expired or was already used.");
  }
  const QString text = identityErrorText(error);
  return text.isEmpty() ? app::localizedString("Something went wrong") : text;
}

void EmailChangeConfirmViewModel::setPhase(Phase phase, const QString& failure) {
  if (phase_ == phase && failureText_ == failure) return;
  phase_ = phase;
  failureText_ = failure;
  emit phaseChanged();
}

}  // namespace kandro::account
