// CallSignalling: the receiving side — invites, the caller's cancel, the ring
// timeout, answering (also an answer that waits for the transport), declining,
// and joining the media once the peer answered our call.
#include "app/calls/call_signalling.h"

namespace kandro::calls {

using Case = CallState::Case;

void CallSignalling::onCallInvite(const QString& callID, const QString& peerID,
                                  const QString& roomID, const QString& kind) {
  if (recentlyCancelledCallIDs_.count(callID)) {
    links_.log(QStringLiteral("onCallInvite: callID=") + callID +
               QStringLiteral(" already cancelled (invite/cancel race), suppressing"));
    history_.writeMissed(peerID, kind);
    return;
  }
  inviteWasEncrypted(callID);
  if (links_.state.is(Case::incoming) && links_.state.info()->callID == callID) {
    const CallInfo& ringing = *links_.state.info();
    if (ringing.roomID.isEmpty() && !roomID.isEmpty()) {
      links_.assign(CallState::incoming({callID, ringing.peerID, roomID, ringing.kind, 0}));
    }
    return;
  }
  if (links_.state.isLive()) {
    links_.log(QStringLiteral("onCallInvite: BUSY branch fired, current state=") +
               links_.state.describe());
    if (CallClient* client = links_.client()) client->cancelCall(callID, roomID, "busy");
    history_.writeMissed(peerID, kind);
    return;
  }
  const CallInfo info{callID, peerID, roomID, kind, 0};
  if (inConnectHold()) {
    links_.timers.after(kInviteHoldSeconds, [this, callID, peerID, kind, info] {
      releaseHeldInvite(callID, peerID, kind, info);
    });
    return;
  }
  links_.assign(CallState::incoming(info));
}

void CallSignalling::releaseHeldInvite(const QString& callID, const QString& peerID,
                                       const QString& kind, const CallInfo& info) {
  if (recentlyCancelledCallIDs_.count(callID)) {
    links_.log(QStringLiteral("onCallInvite: callID=") + callID +
               QStringLiteral(" cancelled during hold, suppressing"));
    history_.writeMissed(peerID, kind);
    return;
  }
  if (!links_.state.isLive()) links_.assign(CallState::incoming(info));
}

void CallSignalling::inviteWasEncrypted(const QString& callID) {
  // Every invite the SDK calls clear is pointed out, whatever this device's
  // own key state: only 0 means "not encrypted".
  CallClient* client = links_.client();
  if (!client || client->callInviteEncrypted(callID) != 0) return;
  consent_.markIncomingClear(callID);
  links_.flagsChanged();
}

void CallSignalling::handleCallCancelled(const QString& callID, const QString& reason) {
  if (!links_.client()) return;
  if (endCallIfCurrent(callID, reason)) return;
  if (callID.isEmpty()) return;
  pruneRecentlyCancelledCallIDs();
  recentlyCancelledCallIDs_[callID] = links_.clock.now();
  retryCancelledCallEnd(callID, reason, 0);
}

bool CallSignalling::endCallIfCurrent(const QString& callID, const QString& reason) {
  const CallInfo* info = links_.state.info();
  if (!info || (!callID.isEmpty() && info->callID != callID)) return false;
  rooms_.leave(info->roomID, links_.client());
  stopMedia();
  links_.assign(CallState::ended(reason));
  scheduleReturnToIdle();
  return true;
}

void CallSignalling::retryCancelledCallEnd(const QString& callID, const QString& reason,
                                           int attempt) {
  if (attempt > 5) return;
  links_.timers.after(kCancelRetrySeconds, [this, callID, reason, attempt] {
    if (!endCallIfCurrent(callID, reason)) retryCancelledCallEnd(callID, reason, attempt + 1);
  });
}

void CallSignalling::pruneRecentlyCancelledCallIDs() {
  const double now = store::secondsSince1970(links_.clock.now());
  std::erase_if(recentlyCancelledCallIDs_, [now](const auto& entry) {
    return !(store::secondsSince1970(entry.second) > now - kCancelRaceWindow);
  });
}

void CallSignalling::ringTimedOut(const QString& callID) {
  if (!links_.state.is(Case::incoming) || links_.state.info()->callID != callID) return;
  links_.log(QStringLiteral("incoming ") + callID +
             QStringLiteral(" still ringing after 60.0 seconds: given up"));
  stopMedia();
  links_.assign(CallState::ended(QStringLiteral("timeout")));
  links_.assign(CallState::idle());
}

void CallSignalling::performAnswer() {
  if (!links_.state.is(Case::incoming)) {
    links_.log(QStringLiteral("performAnswer: no ringing call (state ") + links_.state.describe() +
               QStringLiteral(")"));
    return;
  }
  CallClient* client = links_.client();
  if (!transportConnected_ || !client) {
    links_.log(QStringLiteral("performAnswer: not connected yet, answer pending"));
    answerPending_ = true;
    return;
  }
  const CallInfo info = *links_.state.info();
  links_.log(QStringLiteral("performAnswer: answering ") + info.callID);
  if (info.roomID.isEmpty()) {
    links_.assign(CallState::ended(kNoRoomToAnswer));
    scheduleReturnToIdle();
    return;
  }
  ClearCallConsent& consent = consent_;
  consent.setAgreed(consent.clearIncomingCallID() == info.callID);
  rooms_.join(info.roomID, links_.client());
  localStreamID_ = chooseStreamId();
  media_.start(info.kind, localStreamID_, *client);
  links_.assign(CallState::active(
      {info.callID, info.peerID, info.roomID, info.kind, localStreamID_}, info.isVideo()));
  client->answerCall(info.callID, info.roomID, info.kind, localStreamID_);
}

void CallSignalling::queryPushOriginCall() {
  lastConnectedAt_ = links_.clock.now();
  transportConnected_ = true;
  if (answerPending_) {
    answerPending_ = false;
    performAnswer();
  }
}

void CallSignalling::decline() {
  if (!links_.state.is(Case::incoming)) return;
  CallClient* client = links_.client();
  if (!client) {
    links_.assign(CallState::idle());
    return;
  }
  const CallInfo info = *links_.state.info();
  client->cancelCall(info.callID, info.roomID, QStringLiteral("declined_by_callee"));
  rooms_.leave(info.roomID, client);
  stopMedia();
  links_.assign(CallState::idle());
}

void CallSignalling::joinCallMedia(const QString& callID) {
  CallClient* client = links_.client();
  if (!links_.state.is(Case::outgoing) || links_.state.info()->callID != callID || !client) return;
  const CallInfo info = *links_.state.info();
  localStreamID_ = chooseStreamId();
  media_.start(info.kind, localStreamID_, *client);
  client->joinCallMedia(callID, info.roomID, localStreamID_);
  links_.assign(CallState::active(
      {info.callID, info.peerID, info.roomID, info.kind, localStreamID_}, info.isVideo()));
}

}  // namespace kandro::calls
