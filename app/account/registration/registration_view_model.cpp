#include "app/account/registration/registration_view_model.h"

#include <QQmlEngine>

#include "app/account/connection_settings.h"
#include "app/account/registration/credential_export.h"
#include "app/account/registration/phrase_words.h"
#include "app/account/registration/registration_error_text.h"
#include "app/account/username_rules.h"
#include "app/client/confirmation_link.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"

namespace kandro::account {

using app::IdentityService;

app::IdentityService::Target savedIdentityTarget() { return IdentityService::savedTarget(); }

RegistrationViewModel::RegistrationViewModel(QObject* parent)
    : QObject(parent), pendingPhraseSink_([this](const QString& phrase) {
        // Kept (also in the keychain) until this device's keys are ready.
        if (status_ != nullptr) status_->pendingPhrases().setPhrase(phrase, username_.trimmed());
      }) {}

void RegistrationViewModel::setE2EEStatus(app::E2EEStatus* status) { status_ = status; }

void RegistrationViewModel::classBegin() {
  if (status_ == nullptr) status_ = app::providedByEngine<app::E2EEStatus>(qmlEngine(this));
}

void RegistrationViewModel::setUsername(const QString& v) {
  if (username_ == v) return;
  username_ = v;
  emit usernameChanged();
}

void RegistrationViewModel::setEmail(const QString& v) {
  if (email_ == v) return;
  email_ = v;
  emit emailChanged();
}

void RegistrationViewModel::setManualLinkOrToken(const QString& v) {
  if (manualLinkOrToken_ == v) return;
  manualLinkOrToken_ = v;
  emit manualLinkOrTokenChanged();
}

void RegistrationViewModel::setSession(ChatSurface* session) {
  if (session_ == session) return;
  session_ = session;
  emit sessionChanged();
}

void RegistrationViewModel::setPhase(Phase p, const QString& failure) {
  if (phase_ == p && failureMessage_ == failure) return;
  phase_ = p;
  failureMessage_ = failure;
  emit phaseChanged();
}

void RegistrationViewModel::setBusy(bool v) {
  if (isBusy_ == v) return;
  isBusy_ = v;
  emit isBusyChanged();
}

void RegistrationViewModel::setInlineError(std::optional<QString> v) {
  if (inlineError_ == v) return;
  inlineError_ = std::move(v);
  emit inlineErrorChanged();
}

void RegistrationViewModel::submitUsername() {
  const QString name = username_.trimmed();
  if (name.isEmpty()) {
    setInlineError(app::localizedString("Enter a username"));
    return;
  }
  if (auto broken = validateUsername(name)) {
    setInlineError(*broken);
    return;
  }
  setInlineError(std::nullopt);
  setBusy(true);
  const IdentityService::Target target = savedIdentityTarget();
  IdentityService::onQueue<Result<bool>>(
      [name, target] { return IdentityService::checkUsername(name, target); }, this,
      [this, name](Result<bool> free) {
        if (!free.ok()) {
          setInlineError(registrationErrorText(free.error()));
        } else if (*free) {
          setUsername(name);
          setPhase(Phase::EnterEmail);
        } else {
          setInlineError(app::localizedString("That username isn't available"));
        }
        setBusy(false);
      });
}

void RegistrationViewModel::submitEmail() {
  const QString address = email_.trimmed();
  if (address.isEmpty()) {
    setInlineError(app::localizedString("Enter an email address"));
    return;
  }
  setInlineError(std::nullopt);
  setBusy(true);
  IdentityService::runAsync(
      savedIdentityTarget(), IdentityService::kEmailTimeoutMs, std::nullopt,
      IdentityService::registerSubmitEmail(username_, address), this,
      [this, address](Result<QJsonObject> reply) {
        if (reply.ok() && IdentityService::isConfirmationSent(*reply)) {
          setEmail(address);
          setPhase(Phase::WaitingForLink);
        } else {
          setInlineError(registrationErrorText(reply.ok() ? app::IdentityError::badResponse()
                                                          : reply.error()));
        }
        setBusy(false);
      });
}

void RegistrationViewModel::redeemManualEntry() {
  const QString text = manualLinkOrToken_.trimmed();
  if (text.isEmpty()) return;
  redeem(app::confirmationToken(text).value_or(text));
}

void RegistrationViewModel::tryAgain() {
  isRedeeming_ = false;
  setManualLinkOrToken(QString());
  setPhase(email_.isEmpty() ? Phase::EnterUsername : Phase::WaitingForLink);
}

void RegistrationViewModel::redeem(const QString& rawToken) {
  if (isRedeeming_ || result_) return;
  const QString token = rawToken.trimmed();
  if (token.isEmpty()) return;
  // Both before the exchange: a second call meanwhile returns above.
  isRedeeming_ = true;
  setPhase(Phase::Redeeming);

  const QString user = username_.trimmed();
  const QString phrase = user.isEmpty() ? QString() : IdentityService::newCodeword();
  const IdentityService::Target target = savedIdentityTarget();
  const QString label = IdentityService::deviceLabel();
  IdentityService::onQueue<Result<IdentityService::RegistrationResult>>(
      [target, label, phrase, token, user]() -> Result<IdentityService::RegistrationResult> {
        Result<QJsonObject> reply =
            IdentityService::run(target, IdentityService::kTimeoutMs, label,
                                 IdentityService::registerConfirm(phrase, token, user));
        if (!reply.ok()) return reply.error();
        if (auto parsed = IdentityService::registrationResult(*reply, phrase)) return *parsed;
        return app::IdentityError::badResponse();
      },
      this,
      [this, phrase](Result<IdentityService::RegistrationResult> done) {
        if (!done.ok()) {
          isRedeeming_ = false;
          setPhase(Phase::Failed, registrationErrorText(done.error()));
          return;
        }
        if (!phrase.isEmpty() && pendingPhraseSink_) pendingPhraseSink_(phrase);
        result_ = *done;
        emit resultChanged();
        setPhase(Phase::Credentials);
      });
}

void RegistrationViewModel::reset() {
  setPhase(Phase::EnterUsername);
  setUsername(QString());
  setEmail(QString());
  setManualLinkOrToken(QString());
  setBusy(false);
  setInlineError(std::nullopt);
  if (result_) {
    result_.reset();
    emit resultChanged();
  }
  isRedeeming_ = false;
}

QString RegistrationViewModel::credential(Credential which) const {
  return credentialText(result_, which);
}

void RegistrationViewModel::copyCredential(Credential which) const {
  copyCredentialText(result_, which);
}

bool RegistrationViewModel::checkPhrase(const QString& typed) const {
  return result_ && phrasesMatch(typed, result_->codeword);
}

bool RegistrationViewModel::saveCredentialsFile() const {
  if (!result_) return false;
  return askAndSaveCredentialsCsv(result_->username, result_->password, result_->codeword);
}

void RegistrationViewModel::finish() {
  if (!result_) return;
  if (session_) {
    session_->startIssuedSession(result_->accessToken, result_->username, result_->sessionID,
                                 result_->refreshToken);
  }
  emit completed();
}

}  // namespace kandro::account
