#include "app/account/recovery/recovery_view_model.h"

#include <QQmlEngine>

#include "app/account/recovery/recovery_error_text.h"
#include "app/account/registration/registration_view_model.h"
#include "app/client/confirmation_link.h"
#include "app/client/e2ee_status.h"
#include "app/client/engine_services.h"
#include "app/platform/app_language.h"

namespace kandro::account {

using app::IdentityService;

RecoveryViewModel::RecoveryViewModel(QObject* parent)
    : QObject(parent), pendingRestoreSink_([this](const QString& phrase, const QString& user) {
        if (status_ != nullptr) status_->pendingPhrases().setRestorePhrase(phrase, user);
      }) {}

void RecoveryViewModel::setE2EEStatus(app::E2EEStatus* status) { status_ = status; }

void RecoveryViewModel::classBegin() {
  if (status_ == nullptr) status_ = app::providedByEngine<app::E2EEStatus>(qmlEngine(this));
}

void RecoveryViewModel::setEmail(const QString& v) {
  if (email_ == v) return;
  email_ = v;
  emit emailChanged();
}

void RecoveryViewModel::setUsername(const QString& v) {
  if (username_ == v) return;
  username_ = v;
  emit usernameChanged();
}

void RecoveryViewModel::setDirectCodeword(const QString& v) {
  if (directCodeword_ == v) return;
  directCodeword_ = v;
  emit directCodewordChanged();
}

void RecoveryViewModel::setManualLinkOrToken(const QString& v) {
  if (manualLinkOrToken_ == v) return;
  manualLinkOrToken_ = v;
  emit manualLinkOrTokenChanged();
}

void RecoveryViewModel::setSession(ChatSurface* session) {
  if (session_ == session) return;
  session_ = session;
  emit sessionChanged();
}

bool RecoveryViewModel::holdsSession() const {
  switch (phase_) {
    case Phase::Redeeming:
    case Phase::Credentials:
      return true;
    case Phase::EnterCodewordDirect:
      return isBusy_;
    default:
      return false;
  }
}

void RecoveryViewModel::noteHold() {
  const bool now = holdsSession();
  if (now == heldSession_) return;
  heldSession_ = now;
  emit holdsSessionChanged();
}

void RecoveryViewModel::setPhase(Phase p, const QString& failure) {
  if (phase_ == p && failureMessage_ == failure) return;
  phase_ = p;
  failureMessage_ = failure;
  emit phaseChanged();
  noteHold();
}

void RecoveryViewModel::setBusy(bool v) {
  if (isBusy_ == v) return;
  isBusy_ = v;
  emit isBusyChanged();
  noteHold();
}

void RecoveryViewModel::setInlineError(std::optional<QString> v) {
  if (inlineError_ == v) return;
  inlineError_ = std::move(v);
  emit inlineErrorChanged();
}

void RecoveryViewModel::reset(const QString& username, bool startWithEmail) {
  ++generation_;  // outcomes of exchanges still running are dropped
  setPhase(startWithEmail ? Phase::EnterEmail : Phase::ChooseMethod, QString());
  setEmail(QString());
  setUsername(username);
  setDirectCodeword(QString());
  setManualLinkOrToken(QString());
  setBusy(false);
  setInlineError(std::nullopt);
  credentials_.setResult(std::nullopt);
  isRedeeming_ = false;
}

void RecoveryViewModel::choose(Phase p) {
  setInlineError(std::nullopt);
  setPhase(p, QString());
}

void RecoveryViewModel::redeem(const QString& rawToken) {
  if (isRedeeming_ || credentials_.hasResult()) return;
  const QString token = rawToken.trimmed();
  if (token.isEmpty()) return;
  // Both before the exchange: a second call meanwhile returns above.
  isRedeeming_ = true;
  setPhase(Phase::Redeeming, QString());

  const uint64_t generation = generation_;
  const IdentityService::Target target = savedIdentityTarget();
  const QString label = IdentityService::deviceLabel();
  IdentityService::onQueue<Result<IdentityService::RegistrationResult>>(
      [token, target, label] { return IdentityService::recoveryRedeem(token, target, label); },
      this,
      [this, generation](Result<IdentityService::RegistrationResult> done) {
        if (generation != generation_) return;
        if (!done.ok()) {
          isRedeeming_ = false;
          setPhase(Phase::Failed, recoveryErrorText(done.error()));
          return;
        }
        credentials_.setResult(*done);
        setPhase(Phase::Credentials, QString());
      });
}

void RecoveryViewModel::requestEmailLink() {
  const QString address = email_.trimmed();
  if (address.isEmpty()) {
    setInlineError(app::localizedString("Enter your account's email address"));
    return;
  }
  setInlineError(std::nullopt);
  setBusy(true);
  const uint64_t generation = generation_;
  IdentityService::runAsync(
      savedIdentityTarget(), IdentityService::kTimeoutMs, std::nullopt,
      IdentityService::recoverByEmail(address), this,
      [this, generation](Result<QJsonObject> reply) {
        if (generation != generation_) return;
        if (reply.ok() && IdentityService::isRecoveryLinkSent(*reply)) {
          setPhase(Phase::WaitingForLink, QString());
        } else {
          setInlineError(
              recoveryErrorText(reply.ok() ? app::IdentityError::badResponse() : reply.error()));
        }
        setBusy(false);
      });
}

void RecoveryViewModel::redeemManualEntry() {
  const QString text = manualLinkOrToken_.trimmed();
  if (text.isEmpty()) return;
  redeem(app::confirmationToken(text).value_or(text));
}

void RecoveryViewModel::recoverWithPhrase() {
  const QString user = username_.trimmed();
  const QString phrase = directCodeword_.trimmed();
  if (user.isEmpty()) {
    setInlineError(app::localizedString("Enter your username"));
    return;
  }
  if (phrase.isEmpty()) {
    setInlineError(app::localizedString("Enter your recovery phrase"));
    return;
  }
  setInlineError(std::nullopt);
  setBusy(true);
  const uint64_t generation = generation_;
  const IdentityService::Target target = savedIdentityTarget();
  const QString label = IdentityService::deviceLabel();
  IdentityService::onQueue<Result<IdentityService::RegistrationResult>>(
      [user, phrase, target, label]() -> Result<IdentityService::RegistrationResult> {
        Result<QJsonObject> reply =
            IdentityService::run(target, IdentityService::kTimeoutMs, label,
                                 IdentityService::recoverByCodeword(user, phrase));
        if (!reply.ok()) return reply.error();
        if (auto parsed = IdentityService::registrationResult(*reply, phrase)) return *parsed;
        return app::IdentityError::badResponse();
      },
      this,
      [this, generation, phrase](Result<IdentityService::RegistrationResult> done) {
        if (generation != generation_) return;
        if (!done.ok()) {
          setInlineError(recoveryErrorText(done.error()));
          setBusy(false);
          return;
        }
        // The service kept the phrase: the key backup is restored with it
        // once this device is signed in.
        if (done->codeword == phrase && pendingRestoreSink_) {
          pendingRestoreSink_(phrase, done->username);
        }
        credentials_.setResult(*done);
        setPhase(Phase::Credentials, QString());
        setBusy(false);
      });
}

void RecoveryViewModel::tryAgain() {
  isRedeeming_ = false;
  setManualLinkOrToken(QString());
  setPhase(email_.isEmpty() ? Phase::ChooseMethod : Phase::WaitingForLink, QString());
}

void RecoveryViewModel::finish() {
  const auto& result = credentials_.result();
  if (!result) return;
  if (session_) {
    session_->startIssuedSession(result->accessToken, result->username, result->sessionID,
                                 result->refreshToken);
  }
  emit completed();
}

}  // namespace kandro::account
