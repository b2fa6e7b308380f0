// CallSignalling: the receiving side — invites, the caller's cancel, the ring
// timeout, answering (also an answer that waits for the transport), declining,
// and joining the media once the peer answered our call.
#include "app/calls/call_signalling.h"
#include "app/calls/call_view_model.h"

namespace kandro::calls {

using Case = CallState::Case;

void CallSignalling::onCallInvite(const QString& callID, const QString& peerID,
                                  const QString& roomID, const QString& kind) {
  if (recentlyCancelledCallIDs_.count(callID)) {
    model_.log(QStringLiteral("onCallInvite: callID=") + callID +
               QStringLiteral(" already cancelled (invite/cancel race), suppressing"));
    model_.history().writeMissed(peerID, kind);
    return;
  }
  inviteWasEncrypted(callID);
  if (model_.callState().is(Case::incoming) && model_.callState().info()->callID == callID) {
    const CallInfo& ringing = *model_.callState().info();
    if (ringing.roomID.isEmpty() && !roomID.isEmpty()) {
      model_.assignState(CallState::incoming({callID, ringing.peerID, roomID, ringing.kind, 0}));
    }
    return;
  }
  if (model_.callState().isLive()) {
    model_.log(QStringLiteral("onCallInvite: BUSY branch fired, current state=") +
               model_.callState().describe());
    if (CallClient* client = model_.liveClient()) client->cancelCall(callID, roomID, "busy");
    model_.history().writeMissed(peerID, kind);
    return;
  }
  const CallInfo info{callID, peerID, roomID, kind, 0};
  if (inConnectHold()) {
    model_.timers_.after(kInviteHoldSeconds, [this, callID, peerID, kind, info] {
      releaseHeldInvite(callID, peerID, kind, info);
    });
    return;
  }
  model_.assignState(CallState::incoming(info));
}

void CallSignalling::releaseHeldInvite(const QString& callID, const QString& peerID,
                                       const QString& kind, const CallInfo& info) {
  if (recentlyCancelledCallIDs_.count(callID)) {
    model_.log(QStringLiteral("onCallInvite: callID=") + callID +
               QStringLiteral(" cancelled during hold, suppressing"));
    model_.history().writeMissed(peerID, kind);
    return;
  }
  if (!model_.callState().isLive()) model_.assignState(CallState::incoming(info));
}

void CallSignalling::inviteWasEncrypted(const QString& callID) {
  // Every invite the SDK calls clear is pointed out, whatever this device's
  // own key state: only 0 means "not encrypted".
  CallClient* client = model_.liveClient();
  if (!client || client->callInviteEncrypted(callID) != 0) return;
  model_.consent_.markIncomingClear(callID);
  emit model_.flagsChanged();
}

void CallSignalling::handleCallCancelled(const QString& callID, const QString& reason) {
  if (!model_.liveClient()) return;
  if (endCallIfCurrent(callID, reason)) return;
  if (callID.isEmpty()) return;
  pruneRecentlyCancelledCallIDs();
  recentlyCancelledCallIDs_[callID] = model_.clock()->now();
  retryCancelledCallEnd(callID, reason, 0);
}

bool CallSignalling::endCallIfCurrent(const QString& callID, const QString& reason) {
  const CallInfo* info = model_.callState().info();
  if (!info || (!callID.isEmpty() && info->callID != callID)) return false;
  rooms_.leave(info->roomID, model_.liveClient());
  stopMedia();
  model_.assignState(CallState::ended(reason));
  scheduleReturnToIdle();
  return true;
}

void CallSignalling::retryCancelledCallEnd(const QString& callID, const QString& reason,
                                           int attempt) {
  if (attempt > 5) return;
  model_.timers_.after(kCancelRetrySeconds, [this, callID, reason, attempt] {
    if (!endCallIfCurrent(callID, reason)) retryCancelledCallEnd(callID, reason, attempt + 1);
  });
}

void CallSignalling::pruneRecentlyCancelledCallIDs() {
  const double now = store::secondsSince1970(model_.clock()->now());
  std::erase_if(recentlyCancelledCallIDs_, [now](const auto& entry) {
    return !(store::secondsSince1970(entry.second) > now - kCancelRaceWindow);
  });
}

void CallSignalling::ringTimedOut(const QString& callID) {
  if (!model_.callState().is(Case::incoming) || model_.callState().info()->callID != callID) return;
  model_.log(QStringLiteral("incoming ") + callID +
             QStringLiteral(" still ringing after 60.0 seconds: given up"));
  stopMedia();
  model_.assignState(CallState::ended(QStringLiteral("timeout")));
  model_.assignState(CallState::idle());
}

void CallSignalling::performAnswer() {
  if (!model_.callState().is(Case::incoming)) {
    model_.log(QStringLiteral("performAnswer: no ringing call (state ") +
               model_.callState().describe() + QStringLiteral(")"));
    return;
  }
  CallClient* client = model_.liveClient();
  if (!transportConnected_ || !client) {
    model_.log(QStringLiteral("performAnswer: not connected yet, answer pending"));
    answerPending_ = true;
    return;
  }
  const CallInfo info = *model_.callState().info();
  model_.log(QStringLiteral("performAnswer: answering ") + info.callID);
  if (info.roomID.isEmpty()) {
    model_.assignState(CallState::ended(kNoRoomToAnswer));
    scheduleReturnToIdle();
    return;
  }
  ClearCallConsent& consent = model_.consent_;
  consent.setAgreed(consent.clearIncomingCallID() == info.callID);
  rooms_.join(info.roomID, model_.liveClient());
  localStreamID_ = chooseStreamId();
  model_.media().start(info.kind, localStreamID_, *client);
  model_.assignState(CallState::active(
      {info.callID, info.peerID, info.roomID, info.kind, localStreamID_}, info.isVideo()));
  client->answerCall(info.callID, info.roomID, info.kind, localStreamID_);
}

void CallSignalling::queryPushOriginCall() {
  lastConnectedAt_ = model_.clock()->now();
  transportConnected_ = true;
  if (answerPending_) {
    answerPending_ = false;
    performAnswer();
  }
}

void CallSignalling::decline() {
  if (!model_.callState().is(Case::incoming)) return;
  CallClient* client = model_.liveClient();
  if (!client) {
    model_.assignState(CallState::idle());
    return;
  }
  const CallInfo info = *model_.callState().info();
  client->cancelCall(info.callID, info.roomID, QStringLiteral("declined_by_callee"));
  rooms_.leave(info.roomID, client);
  stopMedia();
  model_.assignState(CallState::idle());
}

void CallSignalling::joinCallMedia(const QString& callID) {
  CallClient* client = model_.liveClient();
  if (!model_.callState().is(Case::outgoing) || model_.callState().info()->callID != callID ||
      !client)
    return;
  const CallInfo info = *model_.callState().info();
  localStreamID_ = chooseStreamId();
  model_.media().start(info.kind, localStreamID_, *client);
  client->joinCallMedia(callID, info.roomID, localStreamID_);
  model_.assignState(CallState::active(
      {info.callID, info.peerID, info.roomID, info.kind, localStreamID_}, info.isVideo()));
}

}  // namespace kandro::calls
