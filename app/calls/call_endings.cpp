// CallSignalling: how a call ends — the user's hang-up, the endings the SDK
// reports, the call-status answer for a ringing call and the loss of the
// transport.
#include <charconv>
#include <chrono>

#include "app/calls/call_signalling.h"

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

void CallSignalling::hangUp() {
  // A call that is not running yet ends the way its own button would end it:
  // the caller cancels, the callee declines, and the peer is told either way.
  if (links_.state.is(Case::outgoing)) {
    cancelOutgoing();
    return;
  }
  if (links_.state.is(Case::incoming)) {
    decline();
    return;
  }
  const auto t0 = std::chrono::steady_clock::now();
  CallClient* client = links_.client();
  if (!client) return;
  const auto elapsed = [t0] {
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    return shortest(d.count());
  };
  const QString room = links_.state.isRunning() ? links_.state.info()->roomID : QString();
  client->hangUp(localStreamID_);
  links_.log(QStringLiteral("hangUp: after client.hangUp \u2014 ") + elapsed() +
             QStringLiteral("s"));
  rooms_.leave(room, client);
  links_.log(QStringLiteral("hangUp: after leaveCurrentRoom \u2014 ") + elapsed() +
             QStringLiteral("s"));
  stopMedia();
  links_.log(QStringLiteral("hangUp: after stopMedia \u2014 ") + elapsed() + QStringLiteral("s"));
  links_.assign(CallState::idle());
  links_.log(QStringLiteral("hangUp: DONE \u2014 ") + elapsed() + QStringLiteral("s"));
}

void CallSignalling::handleCallEnded(const QString& callID, const QString& reason) {
  if (!links_.client() || !links_.state.isRunning()) return;
  const CallInfo info = *links_.state.info();
  if (!callID.isEmpty() && callID != info.callID) return;
  rooms_.leave(info.roomID, links_.client());
  stopMedia();
  links_.assign(CallState::ended(reason));
  scheduleReturnToIdle();
}

void CallSignalling::handleCallTimeout(const QString& callID, const QString& reason) {
  if (!links_.client() || !links_.state.isLive()) return;
  const CallInfo info = *links_.state.info();
  if (!callID.isEmpty() && callID != info.callID) return;
  rooms_.leave(info.roomID, links_.client());
  stopMedia();
  links_.assign(CallState::ended(reason.isEmpty() ? QStringLiteral("timeout") : reason));
  scheduleReturnToIdle();
}

void CallSignalling::handleEscalationFailed(const QString& roomID, const QString& operation,
                                            const QString& reason) {
  if (!links_.client()) return;
  links_.log(QStringLiteral("call transport for room ") + roomID + QStringLiteral(" failed (") +
             operation + QStringLiteral(": ") + reason + QStringLiteral(")"));
  if (inputs_.reportEscalation) inputs_.reportEscalation(roomID, operation, reason);
  handleEscalationFailure(roomID);
}

void CallSignalling::handleEscalationFailure(const QString& roomID) {
  CallClient* client = links_.client();
  if (!client) return;
  // The event names the call's room, not its id; an empty room is the
  // current call's. A report for another room leaves the running call, its
  // room and its media alone.
  const CallInfo* info = links_.state.info();
  if (!info || !(roomID.isEmpty() || info->roomID == roomID)) return;
  rooms_.leave(info->roomID, client);
  stopMedia();
  links_.assign(CallState::ended(QStringLiteral("connection_failed")));
  scheduleReturnToIdle();
}

void CallSignalling::applyCallStatus(const QString& callID, const QString& status) {
  if (!links_.state.is(Case::incoming) || links_.state.info()->callID != callID) return;
  if (status == QStringLiteral("ended")) {
    links_.assign(CallState::ended(QStringLiteral("cancelled_by_caller")));
  } else if (status == QStringLiteral("answered")) {
    links_.assign(CallState::ended(QStringLiteral("answered_elsewhere")));
  } else {
    return;
  }
  scheduleReturnToIdle();
}

void CallSignalling::transportDisconnected() {
  transportConnected_ = false;
  links_.log(QStringLiteral("transport disconnected (state ") + links_.state.describe() +
             QStringLiteral(")"));
  if (!links_.state.isRunning()) return;
  links_.log(QStringLiteral("transport disconnected during an active call \u2014 ending call"));
  endWithHangUp(kConnectionLost);
}

void CallSignalling::endWithHangUp(const QString& reason) {
  CallClient* client = links_.client();
  if (!client) return;
  const QString room = links_.state.isRunning() ? links_.state.info()->roomID : QString();
  client->hangUp(localStreamID_);
  rooms_.leave(room, client);
  stopMedia();
  links_.assign(CallState::ended(reason));
  scheduleReturnToIdle();
}

}  // namespace kandro::calls
