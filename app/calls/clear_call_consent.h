// `ClearCallConsent`: the user's say over calls without end-to-end
// encryption, owned by `CallViewModel`: the question the caller is asked
// while the server holds the invite (its reason), the ringing invite the SDK
// called not encrypted, and whether the current call runs unencrypted by the
// user's own choice. The model publishes its changes.
//
// Thread safety: a value; main thread only, like its model.
#pragma once

#include <optional>

#include <QString>

namespace kandro::calls {

class ClearCallConsent {
 public:
  // The reason of the question to the caller; none while nothing is asked.
  const std::optional<QString>& clearCallReason() const { return reason_; }
  // The ringing call shown as not encrypted; none for any other.
  const std::optional<QString>& clearIncomingCallID() const { return incomingCallID_; }
  // The current call runs unencrypted by the user's own choice: the caller
  // agreed before its invite left, or the callee answered a ringing call
  // shown as not encrypted. Neither is asked again once the call runs.
  bool agreed() const { return agreed_; }

  void ask(const QString& reason) { reason_ = reason; }
  void markIncomingClear(const QString& callID) { incomingCallID_ = callID; }
  void setAgreed(bool on) { agreed_ = on; }
  // Each drops its value and tells whether there was one.
  bool dropQuestion() { return drop(reason_); }
  bool dropIncomingCallID() { return drop(incomingCallID_); }

 private:
  static bool drop(std::optional<QString>& value) {
    const bool had = value.has_value();
    value.reset();
    return had;
  }

  std::optional<QString> reason_;
  std::optional<QString> incomingCallID_;
  bool agreed_ = false;
};

}  // namespace kandro::calls
