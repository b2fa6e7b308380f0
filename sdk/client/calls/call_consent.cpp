// Consent to a clear call: an invite that would not be encrypted is held
// while the callee's keys are awaited (10 s); then it goes out encrypted, or
// the app is asked for the user's consent, which it may give within 120 s.
// The decision, the consent window, the confirmation and a cancel serialise
// on inviteMu_, and each acts only on an invite that is still the room's.
#include "internal/concurrency/select.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

namespace log = kandro::logger;
namespace cc = kandro::concurrency;

namespace {

constexpr cc::Duration kKeyWait = std::chrono::seconds(10);
constexpr cc::Duration kKeyFreshness = std::chrono::seconds(5);
constexpr cc::Duration kConsentWindow = std::chrono::seconds(120);

}  // namespace

void Calls::decideHeldInvite(const std::string& callee, const std::string& room,
                             const std::string& kind, const std::shared_ptr<HeldInvite>& held) {
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (keys && env_.serverE2EECall && env_.serverE2EECall()) {
    if (auto arrived = keys->peerWaits().await(callee, kKeyFreshness)) {
      const cc::TimePoint deadline = env_.clock->now() + kKeyWait;
      const int which =
          cc::select({cc::onSignal(*arrived), cc::onSignal(held->cancel),
                      cc::onDone(escalations_->clientContext()), cc::after(*env_.clock, deadline)},
                     *env_.clock);
      if (which != 0) keys->peerWaits().drop(callee, *arrived);
      if (which == 3) {
        std::lock_guard lk(inviteMu_);
        if (crypto_.release(room, held)) {
          reportCallFailed(room, "StartCall", "no answer about the callee's keys");
        }
        return;
      }
      if (which != 0) return;
    }
  }
  std::string reason;
  {
    std::lock_guard lk(inviteMu_);
    if (!crypto_.isHeld(room, held)) return;
    if (encryptsCallTo(callee)) {
      (void)crypto_.release(room, held);
      if (Status s = sendInvite(callee, room, kind); !s.ok()) {
        reportCallFailed(room, "StartCall", s.message());
      }
      return;
    }
    reason = clearCallReason(callee);
    crypto_.awaitConsent(held, callee, kind);
  }
  env_.logger->info("StartCall: a clear call waits for the user",
                    {log::str("room_id", room), log::str("reason", reason)});
  std::function<void(const std::string&, const std::string&)> h;
  {
    std::lock_guard lk(failedMu_);
    h = onNeedsConsent_;
  }
  if (h) (void)env_.spawn("onCallNeedsConsent", [h, room, reason] { h(room, reason); });
  (void)env_.timers.schedule(kConsentWindow, [this, room, held] {
    // The report runs on its own task: the window's end must not hold the
    // timer queue while the invite lock is waited for.
    (void)env_.spawn("clearCallConsentExpired", [this, room, held] {
      std::lock_guard lk(inviteMu_);
      if (crypto_.release(room, held)) {
        reportCallFailed(room, "StartCall", "the user did not confirm a clear call");
      }
    });
  });
}

Status Calls::confirmClearCall(const std::string& room) {
  std::lock_guard lk(inviteMu_);
  auto waiting = crypto_.takeConsent(room);
  if (!waiting) return errors::make("client: no clear call waits for consent in this room");
  return sendInvite(waiting->first, room, waiting->second);
}

std::string Calls::clearCallReason(const std::string& callee) {
  if (!env_.serverE2EECall || !env_.serverE2EECall()) return "server";
  auto keys = env_.keys ? env_.keys() : nullptr;
  if (keys && keys->directory().peerEncryption(callee, false) == "gone") return "keys_gone";
  return "no_keys";
}

void Calls::reportCallFailed(const std::string& room, const std::string& operation,
                             const std::string& reason) {
  env_.logger->warn(operation + ": call failed",
                    {log::str("room_id", room), log::str("reason", reason)});
  raiseEscalationFailed(room, operation, reason);
}

void Calls::OnCallNeedsConsent(std::function<void(const std::string&, const std::string&)> h) {
  std::lock_guard lk(failedMu_);
  onNeedsConsent_ = std::move(h);
}

}  // namespace kandro::client
