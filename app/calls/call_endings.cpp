// CallViewModel: how a call ends — the user's hang-up, the endings the SDK
// reports, the call-status answer for a ringing call, the loss of the
// transport and the two media watchdogs.
#include <charconv>
#include <chrono>

#include <QPointer>

#include "app/calls/call_view_model.h"

namespace kandro::calls {

using Case = CallState::Case;

namespace {
// The shortest decimal text that reads back as the same double.
QString shortest(double v) {
  char buf[64];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  return QString::fromLatin1(buf, static_cast<int>(end - buf));
}
}  // namespace

void CallViewModel::hangUp() {
  // A call that is not running yet ends the way its own button would end it:
  // the caller cancels, the callee declines, and the peer is told either way.
  if (state_.is(Case::outgoing)) {
    cancelOutgoing();
    return;
  }
  if (state_.is(Case::incoming)) {
    decline();
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  CallClient* client = liveClient();
  if (!client) return;
  const auto elapsed = [t0] {
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    return shortest(d.count());
  };
  const QString room = state_.isRunning() ? state_.info()->roomID : QString();
  client->hangUp(localStreamID_);
  log(QStringLiteral("hangUp: after client.hangUp \u2014 ") + elapsed() + QStringLiteral("s"));
  leaveCurrentRoom(room, client);
  log(QStringLiteral("hangUp: after leaveCurrentRoom \u2014 ") + elapsed() + QStringLiteral("s"));
  stopMedia();
  log(QStringLiteral("hangUp: after stopMedia \u2014 ") + elapsed() + QStringLiteral("s"));
  assignState(CallState::idle());
  log(QStringLiteral("hangUp: DONE \u2014 ") + elapsed() + QStringLiteral("s"));
}

void CallViewModel::handleCallEnded(const QString& callID, const QString& reason) {
  if (!liveClient() || !state_.isRunning()) return;
  const CallInfo info = *state_.info();
  if (!callID.isEmpty() && callID != info.callID) return;
  leaveCurrentRoom(info.roomID, liveClient());
  stopMedia();
  assignState(CallState::ended(reason));
  scheduleReturnToIdle();
}

void CallViewModel::handleCallTimeout(const QString& callID, const QString& reason) {
  if (!liveClient() || !state_.isLive()) return;
  const CallInfo info = *state_.info();
  if (!callID.isEmpty() && callID != info.callID) return;
  leaveCurrentRoom(info.roomID, liveClient());
  stopMedia();
  assignState(CallState::ended(reason.isEmpty() ? QStringLiteral("timeout") : reason));
  scheduleReturnToIdle();
}

void CallViewModel::handleEscalationFailed(const QString& roomID, const QString& operation,
                                           const QString& reason) {
  if (!liveClient()) return;
  log(QStringLiteral("call transport for room ") + roomID + QStringLiteral(" failed (") +
      operation + QStringLiteral(": ") + reason + QStringLiteral(")"));
  if (deps_.reportEscalation) deps_.reportEscalation(roomID, operation, reason);
  handleEscalationFailure(roomID);
}

void CallViewModel::handleEscalationFailure(const QString& roomID) {
  CallClient* client = liveClient();
  if (!client) return;
  // The event names the call's room, not its id; an empty room is the
  // current call's. A report for another room leaves the running call, its
  // room and its media alone.
  const CallInfo* info = state_.info();
  if (!info || !(roomID.isEmpty() || info->roomID == roomID)) return;
  leaveCurrentRoom(info->roomID, client);
  stopMedia();
  assignState(CallState::ended(QStringLiteral("connection_failed")));
  scheduleReturnToIdle();
}

void CallViewModel::applyCallStatus(const QString& callID, const QString& status) {
  if (!state_.is(Case::incoming) || state_.info()->callID != callID) return;
  if (status == QStringLiteral("ended")) {
    assignState(CallState::ended(QStringLiteral("cancelled_by_caller")));
  } else if (status == QStringLiteral("answered")) {
    assignState(CallState::ended(QStringLiteral("answered_elsewhere")));
  } else {
    return;
  }
  scheduleReturnToIdle();
}

void CallViewModel::transportDisconnected() {
  transportConnected_ = false;
  log(QStringLiteral("transport disconnected (state ") + state_.describe() + QStringLiteral(")"));
  if (!state_.isRunning()) return;
  log(QStringLiteral("transport disconnected during an active call \u2014 ending call"));
  endCallForConnectionLoss();
}

void CallViewModel::endCallForConnectionLoss() { endWithHangUp(kConnectionLost); }

void CallViewModel::endCallForNoMedia() { endWithHangUp(kNoMedia); }

void CallViewModel::endWithHangUp(const QString& reason) {
  CallClient* client = liveClient();
  if (!client) return;
  const QString room = state_.isRunning() ? state_.info()->roomID : QString();
  client->hangUp(localStreamID_);
  leaveCurrentRoom(room, client);
  stopMedia();
  assignState(CallState::ended(reason));
  scheduleReturnToIdle();
}

void CallViewModel::noMediaTimedOut(int64_t generation) {
  if (generation != mediaGeneration_ || didReceiveAnyMediaFrame_ || !state_.isRunning()) return;
  log(QStringLiteral("no media received within 10s \u2014 ending call"));
  endCallForNoMedia();
}

void CallViewModel::checkMidCallSilence(int64_t generation) {
  if (generation != mediaGeneration_ || !state_.is(Case::active) || !lastMediaFrameAt_) return;
  const double silent =
      store::secondsSince1970(deps_.clock->now()) - store::secondsSince1970(*lastMediaFrameAt_);
  // A hair of tolerance: the clock's seconds are doubles, and 25.0 s of
  // silence read back as 24.999999 must end the call too.
  if (silent + 1e-9 < kMidCallSilenceTimeoutSeconds) return;
  log(
      QStringLiteral("no media received for 25s mid-call \u2014 connection likely dead, ending "
                     "call"));
  endCallForConnectionLoss();
}

}  // namespace kandro::calls
