#include "app/account/credential_changes.h"

#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include <QCoreApplication>

#include "app/account/session_connection.h"
#include "app/chat/activity_log.h"
#include "app/texts/localized.h"

namespace kandro::account {
namespace {

using chat::localized;
using chat::logActivity;

constexpr const char* kNotConnected = "Not connected";
constexpr const char* kNotSent = "Could not send the request — check your connection";
constexpr const char* kSomethingWrong = "Something went wrong — try again";

// The code must match exactly; anything else reads as the generic text.
QString tableText(const QString& code, std::span<const std::pair<const char*, const char*>> table) {
  for (const auto& [key, text] : table) {
    if (code == QLatin1String(key)) return localized(text);
  }
  return localized(kSomethingWrong);
}

constexpr std::array<std::pair<const char*, const char*>, 5> kEmailErrors{{
    {"invalid_codeword", "That recovery phrase doesn't match this account"},
    {"too_many_attempts", "Too many attempts — try again later"},
    {"email_invalid", "That email address doesn't look valid"},
    {"email_disposable", "Disposable email addresses aren't accepted"},
    {"email_taken", "That email is already in use by another account"},
}};

constexpr std::array<std::pair<const char*, const char*>, 3> kPasswordErrors{{
    {"invalid_codeword", "That recovery phrase doesn't match this account"},
    {"too_many_attempts", "Too many attempts — try again later"},
    {"send_failed", "Could not email your new credentials — try again shortly"},
}};

// Sets `member` to `value` (a null text included) and reports a change.
template <typename T>
bool change(T& member, const T& value) {
  if constexpr (std::is_same_v<T, QString>) {
    if (member == value && member.isNull() == value.isNull()) return false;
  } else {
    if (member == value) return false;
  }
  member = value;
  return true;
}

// Runs `work` on `pool`; `then` gets its status on the main thread unless
// `weak` is gone by then.
void requestInBackground(QThreadPool& pool, QPointer<CredentialChanges> weak,
                         std::function<int()> work,
                         std::function<void(CredentialChanges&, int)> then) {
  pool.start([weak, work = std::move(work), then = std::move(then)] {
    const int status = work();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak, then, status] {
          if (weak) then(*weak, status);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

CredentialChanges::CredentialChanges(SessionConnection& session, Deps deps, QObject* parent)
    : QObject(parent), chat_(session), deps_(std::move(deps)) {
  QPointer<CredentialChanges> weak(this);
  chat_.accountAnswers.emailChanged = [weak](const QString& code) {
    if (weak) weak->onEmailChanged(code);
  };
  chat_.accountAnswers.passwordChanged = [weak](const std::optional<QString>& refreshToken,
                                                const std::optional<QString>& error) {
    if (weak) weak->onPasswordChanged(refreshToken, error);
  };
}

CredentialChanges::~CredentialChanges() {
  // The tasks hold only the client and copied values.
  pool_.waitForDone();
}

QString CredentialChanges::changeEmailErrorText(const QString& code) {
  return tableText(code, kEmailErrors);
}

QString CredentialChanges::changePasswordErrorText(const QString& code) {
  return tableText(code, kPasswordErrors);
}

void CredentialChanges::changeEmail(const QString& newEmail, const QString& recoveryPhrase) {
  if (!chat_.client() || !chat_.connected()) {
    if (change(changeEmailError_, localized(kNotConnected))) emit changeEmailStateChanged();
    return;
  }
  bool changed = change(changeEmailError_, QString());
  changed |= change(changeEmailSucceeded_, false);
  changed |= change(isChangingEmail_, true);
  if (changed) emit changeEmailStateChanged();

  // The export only queues the request, but it still reaches into the SDK:
  // it runs on the pool and its status comes back here.
  auto client = chat_.client();
  const std::string email = newEmail.toStdString(), phrase = recoveryPhrase.toStdString();
  requestInBackground(
      pool_, this, [client, email, phrase] { return client->account().changeEmail(email, phrase); },
      [](CredentialChanges& self, int status) {
        if (status == 0) return;
        bool c = change(self.isChangingEmail_, false);
        c |= change(self.changeEmailError_, localized(kNotSent));
        if (c) emit self.changeEmailStateChanged();
      });
}

void CredentialChanges::setChangeEmailSucceeded(bool v) {
  if (change(changeEmailSucceeded_, v)) emit changeEmailStateChanged();
}

void CredentialChanges::setChangePasswordSucceeded(bool v) {
  if (change(changePasswordSucceeded_, v)) emit changePasswordStateChanged();
}

void CredentialChanges::changePassword(const QString& recoveryPhrase) {
  if (!chat_.client() || !chat_.connected()) {
    if (change(changePasswordError_, localized(kNotConnected))) emit changePasswordStateChanged();
    return;
  }
  bool changed = change(changePasswordError_, QString());
  changed |= change(changePasswordSucceeded_, false);
  changed |= change(isChangingPassword_, true);
  if (changed) emit changePasswordStateChanged();

  auto client = chat_.client();
  const std::string phrase = recoveryPhrase.toStdString();
  requestInBackground(
      pool_, this, [client, phrase] { return client->account().changePassword(phrase); },
      [](CredentialChanges& self, int status) {
        if (status == 0) return;
        bool c = change(self.isChangingPassword_, false);
        c |= change(self.changePasswordError_, localized(kNotSent));
        if (c) emit self.changePasswordStateChanged();
      });
}

void CredentialChanges::onEmailChanged(const QString& code) {
  change(isChangingEmail_, false);
  if (!code.isEmpty()) {
    change(changeEmailError_, changeEmailErrorText(code));
    logActivity("✗ change email failed: " + code);
  } else {
    change(changeEmailSucceeded_, true);
    logActivity("✓ change-email confirmation sent — check the new address's inbox");
  }
  emit changeEmailStateChanged();
}

void CredentialChanges::onPasswordChanged(const std::optional<QString>& refreshToken,
                                          const std::optional<QString>& error) {
  change(isChangingPassword_, false);
  if (error) {
    // An empty code still means the server refused.
    change(changePasswordError_, changePasswordErrorText(*error));
    logActivity("✗ change password failed: " + *error);
    emit changePasswordStateChanged();
    return;
  }
  const QString selfId = chat_.selfId();
  if (refreshToken && !selfId.isEmpty() && deps_.sessions) {
    if (auto creds = deps_.sessions->credentials(selfId)) {
      // The old access token belongs to the old credentials: drop it so the
      // next connection asks for a new one with the new refresh token.
      deps_.sessions->save(creds->sessionID, *refreshToken, selfId);
      if (auto* refresher = deps_.refresher) pool_.start([refresher] { refresher->forget(); });
    }
  }
  change(changePasswordSucceeded_, true);
  logActivity("✓ password and recovery phrase regenerated — check your email");
  emit changePasswordStateChanged();
}

}  // namespace kandro::account
