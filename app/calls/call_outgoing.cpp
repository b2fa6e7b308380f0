// CallSignalling: the caller's side — placing a call, the server's
// acknowledgement, the consent to a call without end-to-end encryption and
// cancelling.
#include "app/calls/call_signalling.h"

namespace kandro::calls {

using Case = CallState::Case;

namespace {
const QString kCancelledByCaller = QStringLiteral("cancelled_by_caller");
QString orNil(const std::optional<QString>& s) { return s ? *s : QStringLiteral("nil"); }
}  // namespace

void CallSignalling::startCall(const QString& peerID, const QString& roomID, const QString& kind) {
  if (links_.state.isLive()) return;
  CallClient* client = links_.client();
  if (!client) return;
  rooms_.join(roomID, links_.client());
  links_.assign(CallState::outgoing({QString(), peerID, roomID, kind, 0}));
  if (client->startCall(peerID, roomID, kind) != 0) {
    rooms_.leave(roomID, links_.client());
    links_.assign(CallState::ended(kCouldNotStart));
    scheduleReturnToIdle();
    return;
  }
  armInviteAckWatchdog(roomID);
}

void CallSignalling::armInviteAckWatchdog(const QString& roomID) {
  inviteAckWatchdog_.reset();
  inviteAckWatchdog_ =
      links_.clock.after(kInviteAckTimeoutSeconds, [this, roomID] { inviteAckTimedOut(roomID); });
}

void CallSignalling::inviteAckTimedOut(const QString& roomID) {
  const CallState& state = links_.state;
  if (!state.is(Case::outgoing) || !state.info()->callID.isEmpty()) return;
  links_.log(
      QStringLiteral("inviteAckWatchdog: no FrameCallInviteAck within 15.0s \u2014 invite likely "
                     "dropped in flight"));
  rooms_.leave(roomID, links_.client());
  links_.assign(CallState::ended(kCouldNotReachServer));
  scheduleReturnToIdle();
}

void CallSignalling::onInviteAck(const QString& callID, const QString& peerID,
                                 const QString& roomID, const QString& kind) {
  const std::optional<QString> pending = rooms_.waitingCancel(roomID);
  links_.log(QStringLiteral("onInviteAck: callID=") + callID +
             QStringLiteral(", pendingCancelReason=") + orNil(pending) +
             QStringLiteral(", state=") + links_.state.describe());
  // Invites of one room are acknowledged in the order they were sent, so a
  // cancel that waits in this room belongs to this acknowledgement, even when
  // a newer call in the same room waits for its own.
  if (const std::optional<QString> reason = rooms_.takeCancel(roomID)) {
    CallClient* client = links_.client();
    if (client) client->cancelCall(callID, roomID, *reason);
    const CallInfo* current = links_.state.info();
    if (!current || current->roomID != roomID) rooms_.leave(roomID, client);
    return;
  }
  if (links_.state.is(Case::outgoing) && links_.state.info()->callID.isEmpty() &&
      (roomID.isEmpty() || links_.state.info()->roomID == roomID)) {
    inviteAckWatchdog_.reset();
    // The acknowledgement may name only the call and its room: the callee
    // and the kind stay those of the call placed.
    const CallInfo& placed = *links_.state.info();
    links_.assign(CallState::outgoing({callID, peerID.isEmpty() ? placed.peerID : peerID,
                                       roomID.isEmpty() ? placed.roomID : roomID,
                                       kind.isEmpty() ? placed.kind : kind, localStreamID_}));
  }
}

void CallSignalling::handleConsentRequest(const QString& roomID, const QString& reason) {
  if (links_.state.is(Case::outgoing) && links_.state.info()->roomID == roomID &&
      links_.state.info()->callID.isEmpty()) {
    links_.log(QStringLiteral("call to ") + links_.state.info()->peerID +
               QStringLiteral(" would not be encrypted (") + reason +
               QStringLiteral("), asking the user"));
    inviteAckWatchdog_.reset();
    sounds_.stopRingback();
    consent_.ask(reason);
    links_.flagsChanged();
    return;
  }
  if (CallClient* client = links_.client()) {
    client->cancelCall(QString(), roomID, kCancelledByCaller);
  }
}

void CallSignalling::confirmClearCall() {
  CallClient* client = links_.client();
  ClearCallConsent& consent = consent_;
  if (!links_.state.is(Case::outgoing) || !consent.clearCallReason() || !client) return;
  consent.dropQuestion();
  links_.flagsChanged();
  const QString roomID = links_.state.info()->roomID;
  if (client->confirmClearCall(roomID) == 1) {
    consent.setAgreed(true);
    // The call is placed now: the time spent deciding is no part of it.
    history_.callStarted(true);
    sounds_.playRingback();
    armInviteAckWatchdog(roomID);
    return;
  }
  rooms_.leave(roomID, client);
  links_.assign(CallState::ended(kCouldNotStart));
  scheduleReturnToIdle();
}

void CallSignalling::cancelOutgoing() {
  CallClient* client = links_.client();
  if (!links_.state.is(Case::outgoing) || !client) return;
  const CallInfo info = *links_.state.info();
  links_.log(QStringLiteral("cancelOutgoing() fired, callID=") +
             (info.callID.isEmpty() ? QStringLiteral("EMPTY\u2192pending") : info.callID) +
             QStringLiteral(", pendingCancelReason=") + orNil(rooms_.waitingCancel(info.roomID)));
  inviteAckWatchdog_.reset();
  if (consent_.dropQuestion()) {
    links_.flagsChanged();
    client->cancelCall(QString(), info.roomID, kCancelledByCaller);
    rooms_.leave(info.roomID, client);
  } else if (!info.callID.isEmpty()) {
    client->cancelCall(info.callID, info.roomID, kCancelledByCaller);
    rooms_.leave(info.roomID, client);
  } else {
    // The room stays joined until the acknowledgement brings the call id.
    rooms_.holdCancel(info.roomID, kCancelledByCaller);
  }
  stopMedia();
  links_.assign(CallState::idle());
}

}  // namespace kandro::calls
