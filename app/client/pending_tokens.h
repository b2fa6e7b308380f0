// Confirmation tokens that arrived before the screen that acts on them.
//
// A confirmation link may be opened before the root window exists. The link
// handler stores the token in the holder of its kind and then posts the
// matching notification; the root window's observer clears the holder and
// uses the token it was given, and the root window's start-up takes whatever
// is still held. So each token is acted on once.
//
// Thread safety: each holder guards its value with its own mutex; the three
// shared holders are created once, on first use, from any thread.
#pragma once

#include <mutex>
#include <optional>

#include <QString>

namespace kandro::app {

class PendingToken {
 public:
  void set(QString token);
  void clear();
  // The held token, leaving the holder empty.
  std::optional<QString> take();

 private:
  std::mutex mu_;
  std::optional<QString> value_;
};

PendingToken& PendingEmailChangeToken();
PendingToken& PendingRecoveryRedeemToken();
PendingToken& PendingRegistrationToken();

enum class ConfirmationKind { emailChange, recoveryRedeem, registration };

class AppNotifications;

// What the confirmation-link handler does with a token: hold it, then post the
// matching notification with it on `bus`.
void deliverConfirmationToken(AppNotifications& bus, ConfirmationKind kind, const QString& token);

}  // namespace kandro::app
