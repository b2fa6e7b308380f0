// CallViewModel: the caller's side — placing a call, the server's
// acknowledgement, the consent to a call without end-to-end encryption,
// cancelling, and the rooms joined through the SDK.
#include <QPointer>

#include "app/calls/call_view_model.h"

namespace kandro::calls {

using Case = CallState::Case;

namespace {
const QString kCancelledByCaller = QStringLiteral("cancelled_by_caller");
QString orNil(const std::optional<QString>& s) { return s ? *s : QStringLiteral("nil"); }
}  // namespace

void CallViewModel::startCall(const QString& peerID, const QString& roomID, const QString& kind) {
  if (state_.isLive()) return;
  CallClient* client = liveClient();
  if (!client) return;
  joinRoom(roomID);
  assignState(CallState::outgoing({QString(), peerID, roomID, kind, 0}));
  if (client->startCall(peerID, roomID, kind) != 0) {
    leaveCurrentRoom(roomID, liveClient());
    assignState(CallState::ended(kCouldNotStart));
    scheduleReturnToIdle();
    return;
  }
  armInviteAckWatchdog(roomID);
}

void CallViewModel::armInviteAckWatchdog(const QString& roomID) {
  inviteAckWatchdog_.reset();
  QPointer<CallViewModel> self(this);
  inviteAckWatchdog_ = deps_.clock->after(kInviteAckTimeoutSeconds, [self, roomID] {
    if (self) self->inviteAckTimedOut(roomID);
  });
}

void CallViewModel::inviteAckTimedOut(const QString& roomID) {
  if (!state_.is(Case::outgoing) || !state_.info()->callID.isEmpty()) return;
  log(
      QStringLiteral("inviteAckWatchdog: no FrameCallInviteAck within 15.0s \u2014 invite likely "
                     "dropped in flight"));
  leaveCurrentRoom(roomID, liveClient());
  assignState(CallState::ended(kCouldNotReachServer));
  scheduleReturnToIdle();
}

void CallViewModel::onInviteAck(const QString& callID, const QString& peerID, const QString& roomID,
                                const QString& kind) {
  auto pending = pendingCancels_.find(roomID);
  log(QStringLiteral("onInviteAck: callID=") + callID + QStringLiteral(", pendingCancelReason=") +
      (pending != pendingCancels_.end() ? pending->second.front() : QStringLiteral("nil")) +
      QStringLiteral(", state=") + state_.describe());
  // Invites of one room are acknowledged in the order they were sent, so a
  // cancel that waits in this room belongs to this acknowledgement, even when
  // a newer call in the same room waits for its own.
  if (pending != pendingCancels_.end()) {
    const QString reason = pending->second.front();
    pending->second.pop_front();
    if (pending->second.empty()) pendingCancels_.erase(pending);
    CallClient* client = liveClient();
    if (client) client->cancelCall(callID, roomID, reason);
    const CallInfo* current = state_.info();
    if (!current || current->roomID != roomID) leaveCurrentRoom(roomID, client);
    return;
  }
  if (state_.is(Case::outgoing) && state_.info()->callID.isEmpty() &&
      (roomID.isEmpty() || state_.info()->roomID == roomID)) {
    inviteAckWatchdog_.reset();
    // The acknowledgement may name only the call and its room: the callee
    // and the kind stay those of the call placed.
    const CallInfo& placed = *state_.info();
    assignState(CallState::outgoing({callID, peerID.isEmpty() ? placed.peerID : peerID,
                                     roomID.isEmpty() ? placed.roomID : roomID,
                                     kind.isEmpty() ? placed.kind : kind, localStreamID_}));
  }
}

void CallViewModel::handleConsentRequest(const QString& roomID, const QString& reason) {
  if (state_.is(Case::outgoing) && state_.info()->roomID == roomID &&
      state_.info()->callID.isEmpty()) {
    log(QStringLiteral("call to ") + state_.info()->peerID +
        QStringLiteral(" would not be encrypted (") + reason +
        QStringLiteral("), asking the user"));
    inviteAckWatchdog_.reset();
    sounds_->stopRingback();
    clearCallReason_ = reason;
    emit flagsChanged();
    return;
  }
  if (CallClient* client = liveClient()) client->cancelCall(QString(), roomID, kCancelledByCaller);
}

void CallViewModel::confirmClearCall() {
  CallClient* client = liveClient();
  if (!state_.is(Case::outgoing) || !clearCallReason_ || !client) return;
  clearCallReason_.reset();
  emit flagsChanged();
  const QString roomID = state_.info()->roomID;
  if (client->confirmClearCall(roomID) == 1) {
    clearCallAgreed_ = true;
    // The call is placed now: the time spent deciding is no part of it.
    callStartedAt_ = deps_.clock->now();
    sounds_->playRingback();
    armInviteAckWatchdog(roomID);
    return;
  }
  leaveCurrentRoom(roomID, client);
  assignState(CallState::ended(kCouldNotStart));
  scheduleReturnToIdle();
}

void CallViewModel::cancelOutgoing() {
  CallClient* client = liveClient();
  if (!state_.is(Case::outgoing) || !client) return;
  const CallInfo info = *state_.info();
  const auto pending = pendingCancels_.find(info.roomID);
  log(QStringLiteral("cancelOutgoing() fired, callID=") +
      (info.callID.isEmpty() ? QStringLiteral("EMPTY\u2192pending") : info.callID) +
      QStringLiteral(", pendingCancelReason=") +
      orNil(pending != pendingCancels_.end() ? std::optional(pending->second.front())
                                             : std::nullopt));
  inviteAckWatchdog_.reset();
  if (clearCallReason_) {
    clearCallReason_.reset();
    emit flagsChanged();
    client->cancelCall(QString(), info.roomID, kCancelledByCaller);
    leaveCurrentRoom(info.roomID, client);
  } else if (!info.callID.isEmpty()) {
    client->cancelCall(info.callID, info.roomID, kCancelledByCaller);
    leaveCurrentRoom(info.roomID, client);
  } else {
    // The room stays joined until the acknowledgement brings the call id.
    pendingCancels_[info.roomID].push_back(kCancelledByCaller);
  }
  stopMedia();
  assignState(CallState::idle());
}

void CallViewModel::joinRoom(const QString& roomID) {
  CallClient* client = liveClient();
  if (roomID.isEmpty() || joinedRoomIDs_.count(roomID) || !client) return;
  if (client->joinRoom(roomID) == 0) joinedRoomIDs_.insert(roomID);
}

void CallViewModel::leaveCurrentRoom(const QString& roomID, CallClient* client) {
  if (roomID.isEmpty() || !joinedRoomIDs_.count(roomID) || !client) return;
  // A cancel that still waits in this room needs it until its acknowledgement.
  if (pendingCancels_.count(roomID)) return;
  client->leaveRoom(roomID);
  joinedRoomIDs_.erase(roomID);
}

}  // namespace kandro::calls
