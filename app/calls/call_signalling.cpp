// CallSignalling: the texts of the endings, the hold after a connect, the
// ring timeout, the return to idle and the stream ids of the calls.
#include "app/calls/call_signalling.h"

#include <random>

namespace kandro::calls {

using Case = CallState::Case;

const QString CallSignalling::kCouldNotStart =
    QStringLiteral("Couldn't start the call \u2014 check your connection and try again");
const QString CallSignalling::kCouldNotReachServer =
    QStringLiteral("Couldn't reach the server \u2014 check your connection and try again");
const QString CallSignalling::kConnectionLost = QStringLiteral("Connection lost \u2014 call ended");
const QString CallSignalling::kNoMedia =
    QStringLiteral("No media received \u2014 check your connection");
const QString CallSignalling::kNoRoomToAnswer =
    QStringLiteral("Couldn't answer the call \u2014 the server did not send its room");

CallSignalling::CallSignalling(CallLinks links, CallMedia& media, CallHistoryWriter& history,
                               ClearCallConsent& consent, CallSounds& sounds, Inputs inputs)
    : links_(std::move(links)),
      media_(media),
      history_(history),
      consent_(consent),
      sounds_(sounds),
      inputs_(std::move(inputs)),
      lastConnectedAt_(links_.clock.now()) {}

void CallSignalling::clientHandedOver() {
  // A client handed over is connecting or has just connected: an invite in
  // its first seconds may be one the server kept while the app was closed,
  // with its cancel right behind it, so it is held as after a connect.
  lastConnectedAt_ = links_.clock.now();
}

bool CallSignalling::inConnectHold() const {
  const double sinceConnect =
      store::secondsSince1970(links_.clock.now()) - store::secondsSince1970(lastConnectedAt_);
  return sinceConnect < kReconnectHoldWindow;
}

void CallSignalling::armRingTimeout(const QString& callID) {
  links_.timers.after(kRingTimeoutSeconds, [this, callID] { ringTimedOut(callID); });
}

void CallSignalling::scheduleReturnToIdle() {
  // Only the ending that scheduled it: a later call's ending keeps its own
  // two seconds.
  const uint64_t ending = ++endingNumber_;
  links_.timers.after(kReturnToIdleSeconds, [this, ending] {
    if (links_.state.is(Case::ended) && endingNumber_ == ending) {
      links_.assign(CallState::idle());
    }
  });
}

void CallSignalling::stopMedia() {
  inviteAckWatchdog_.reset();
  media_.stop();
}

uint32_t CallSignalling::chooseStreamId() {
  if (inputs_.newStreamId) {
    const uint32_t id = inputs_.newStreamId();
    if (id != 0) return id;
  }
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(1, UINT32_MAX)(rng);
}

}  // namespace kandro::calls
