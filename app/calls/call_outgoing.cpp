// CallSignalling: the caller's side — placing a call, the server's
// acknowledgement, the consent to a call without end-to-end encryption and
// cancelling.
#include "app/calls/call_signalling.h"
#include "app/calls/call_view_model.h"

namespace kandro::calls {

using Case = CallState::Case;

namespace {
const QString kCancelledByCaller = QStringLiteral("cancelled_by_caller");
QString orNil(const std::optional<QString>& s) { return s ? *s : QStringLiteral("nil"); }
}  // namespace

void CallSignalling::startCall(const QString& peerID, const QString& roomID, const QString& kind) {
  if (model_.callState().isLive()) return;
  CallClient* client = model_.liveClient();
  if (!client) return;
  rooms_.join(roomID, model_.liveClient());
  model_.assignState(CallState::outgoing({QString(), peerID, roomID, kind, 0}));
  if (client->startCall(peerID, roomID, kind) != 0) {
    rooms_.leave(roomID, model_.liveClient());
    model_.assignState(CallState::ended(kCouldNotStart));
    scheduleReturnToIdle();
    return;
  }
  armInviteAckWatchdog(roomID);
}

void CallSignalling::armInviteAckWatchdog(const QString& roomID) {
  inviteAckWatchdog_.reset();
  inviteAckWatchdog_ = model_.clock()->after(kInviteAckTimeoutSeconds,
                                             [this, roomID] { inviteAckTimedOut(roomID); });
}

void CallSignalling::inviteAckTimedOut(const QString& roomID) {
  const CallState& state = model_.callState();
  if (!state.is(Case::outgoing) || !state.info()->callID.isEmpty()) return;
  model_.log(
      QStringLiteral("inviteAckWatchdog: no FrameCallInviteAck within 15.0s \u2014 invite likely "
                     "dropped in flight"));
  rooms_.leave(roomID, model_.liveClient());
  model_.assignState(CallState::ended(kCouldNotReachServer));
  scheduleReturnToIdle();
}

void CallSignalling::onInviteAck(const QString& callID, const QString& peerID,
                                 const QString& roomID, const QString& kind) {
  const std::optional<QString> pending = rooms_.waitingCancel(roomID);
  model_.log(QStringLiteral("onInviteAck: callID=") + callID +
             QStringLiteral(", pendingCancelReason=") + orNil(pending) +
             QStringLiteral(", state=") + model_.callState().describe());
  // Invites of one room are acknowledged in the order they were sent, so a
  // cancel that waits in this room belongs to this acknowledgement, even when
  // a newer call in the same room waits for its own.
  if (const std::optional<QString> reason = rooms_.takeCancel(roomID)) {
    CallClient* client = model_.liveClient();
    if (client) client->cancelCall(callID, roomID, *reason);
    const CallInfo* current = model_.callState().info();
    if (!current || current->roomID != roomID) rooms_.leave(roomID, client);
    return;
  }
  if (model_.callState().is(Case::outgoing) && model_.callState().info()->callID.isEmpty() &&
      (roomID.isEmpty() || model_.callState().info()->roomID == roomID)) {
    inviteAckWatchdog_.reset();
    // The acknowledgement may name only the call and its room: the callee
    // and the kind stay those of the call placed.
    const CallInfo& placed = *model_.callState().info();
    model_.assignState(CallState::outgoing({callID, peerID.isEmpty() ? placed.peerID : peerID,
                                            roomID.isEmpty() ? placed.roomID : roomID,
                                            kind.isEmpty() ? placed.kind : kind, localStreamID_}));
  }
}

void CallSignalling::handleConsentRequest(const QString& roomID, const QString& reason) {
  if (model_.callState().is(Case::outgoing) && model_.callState().info()->roomID == roomID &&
      model_.callState().info()->callID.isEmpty()) {
    model_.log(QStringLiteral("call to ") + model_.callState().info()->peerID +
               QStringLiteral(" would not be encrypted (") + reason +
               QStringLiteral("), asking the user"));
    inviteAckWatchdog_.reset();
    model_.sounds_->stopRingback();
    model_.consent_.ask(reason);
    emit model_.flagsChanged();
    return;
  }
  if (CallClient* client = model_.liveClient()) {
    client->cancelCall(QString(), roomID, kCancelledByCaller);
  }
}

void CallSignalling::confirmClearCall() {
  CallClient* client = model_.liveClient();
  ClearCallConsent& consent = model_.consent_;
  if (!model_.callState().is(Case::outgoing) || !consent.clearCallReason() || !client) return;
  consent.dropQuestion();
  emit model_.flagsChanged();
  const QString roomID = model_.callState().info()->roomID;
  if (client->confirmClearCall(roomID) == 1) {
    consent.setAgreed(true);
    // The call is placed now: the time spent deciding is no part of it.
    model_.history().callStarted(true);
    model_.sounds_->playRingback();
    armInviteAckWatchdog(roomID);
    return;
  }
  rooms_.leave(roomID, client);
  model_.assignState(CallState::ended(kCouldNotStart));
  scheduleReturnToIdle();
}

void CallSignalling::cancelOutgoing() {
  CallClient* client = model_.liveClient();
  if (!model_.callState().is(Case::outgoing) || !client) return;
  const CallInfo info = *model_.callState().info();
  model_.log(QStringLiteral("cancelOutgoing() fired, callID=") +
             (info.callID.isEmpty() ? QStringLiteral("EMPTY\u2192pending") : info.callID) +
             QStringLiteral(", pendingCancelReason=") + orNil(rooms_.waitingCancel(info.roomID)));
  inviteAckWatchdog_.reset();
  if (model_.consent_.dropQuestion()) {
    emit model_.flagsChanged();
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
  model_.assignState(CallState::idle());
}

}  // namespace kandro::calls
