// E-mail change and password reset over the live connection. Both requests
// go out at once and are answered later through the client's handlers, which
// `installHandlers` sets on every new client.
#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/chat/localized.h"

namespace kandro::chat {
namespace {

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

}  // namespace

QString ChatViewModel::changeEmailErrorText(const QString& code) {
  return tableText(code, kEmailErrors);
}

QString ChatViewModel::changePasswordErrorText(const QString& code) {
  return tableText(code, kPasswordErrors);
}

void ChatViewModel::changeEmail(const QString& newEmail, const QString& recoveryPhrase) {
  if (!client_ || !connected_) {
    if (change(changeEmailError_, localized(kNotConnected))) emit changeEmailStateChanged();
    return;
  }
  bool changed = change(changeEmailError_, QString());
  changed |= change(changeEmailSucceeded_, false);
  changed |= change(isChangingEmail_, true);
  if (changed) emit changeEmailStateChanged();

  // The export only queues the request, but it still reaches into the SDK:
  // it runs on the pool and its status comes back here.
  auto client = client_;
  const std::string email = newEmail.toStdString(), phrase = recoveryPhrase.toStdString();
  inBackground<int>([client, email, phrase] { return client->changeEmail(email, phrase); },
                    [](ChatViewModel& vm, int status) {
                      if (status == 0) return;
                      bool c = change(vm.isChangingEmail_, false);
                      c |= change(vm.changeEmailError_, localized(kNotSent));
                      if (c) emit vm.changeEmailStateChanged();
                    });
}

void ChatViewModel::setChangeEmailSucceeded(bool v) {
  if (change(changeEmailSucceeded_, v)) emit changeEmailStateChanged();
}

void ChatViewModel::setChangePasswordSucceeded(bool v) {
  if (change(changePasswordSucceeded_, v)) emit changePasswordStateChanged();
}

void ChatViewModel::setAccountDeleteError(const QString& v) {
  if (accountDeleteError_ == v && accountDeleteError_.isNull() == v.isNull()) return;
  accountDeleteError_ = v;
  emit accountDeleteErrorChanged();
}

void ChatViewModel::changePassword(const QString& recoveryPhrase) {
  if (!client_ || !connected_) {
    if (change(changePasswordError_, localized(kNotConnected))) emit changePasswordStateChanged();
    return;
  }
  bool changed = change(changePasswordError_, QString());
  changed |= change(changePasswordSucceeded_, false);
  changed |= change(isChangingPassword_, true);
  if (changed) emit changePasswordStateChanged();

  auto client = client_;
  const std::string phrase = recoveryPhrase.toStdString();
  inBackground<int>([client, phrase] { return client->changePassword(phrase); },
                    [](ChatViewModel& vm, int status) {
                      if (status == 0) return;
                      bool c = change(vm.isChangingPassword_, false);
                      c |= change(vm.changePasswordError_, localized(kNotSent));
                      if (c) emit vm.changePasswordStateChanged();
                    });
}

void ChatViewModel::onEmailChanged(const QString& code) {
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

void ChatViewModel::onPasswordChanged(const std::optional<QString>& refreshToken,
                                      const std::optional<QString>& error) {
  change(isChangingPassword_, false);
  if (error) {
    // An empty code still means the server refused.
    change(changePasswordError_, changePasswordErrorText(*error));
    logActivity("✗ change password failed: " + *error);
    emit changePasswordStateChanged();
    return;
  }
  if (refreshToken && !selfId_.isEmpty() && deps_.sessions) {
    if (auto creds = deps_.sessions->credentials(selfId_)) {
      // The old access token belongs to the old credentials: drop it so the
      // next connection asks for a new one with the new refresh token.
      deps_.sessions->save(creds->sessionID, *refreshToken, selfId_);
      if (auto* refresher = deps_.refresher) inBackground([refresher] { refresher->forget(); });
    }
  }
  change(changePasswordSucceeded_, true);
  logActivity("✓ password and recovery phrase regenerated — check your email");
  emit changePasswordStateChanged();
}

}  // namespace kandro::chat
