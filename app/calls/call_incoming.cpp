// CallViewModel: the receiving side — invites, the caller's cancel, the ring
// timeout, answering (also an answer that waits for the transport), declining,
// and joining the media once the peer answered our call.
#include <QPointer>

#include "app/calls/call_view_model.h"

namespace kandro::calls {

using Case = CallState::Case;

namespace {
double secondsBetween(Date from, Date to) {
  return store::secondsSince1970(to) - store::secondsSince1970(from);
}
}  // namespace

void CallViewModel::onCallInvite(const QString& callID, const QString& peerID,
                                 const QString& roomID, const QString& kind) {
  if (recentlyCancelledCallIDs_.count(callID)) {
    log(QStringLiteral("onCallInvite: callID=") + callID +
        QStringLiteral(" already cancelled (invite/cancel race), suppressing"));
    history_.writeMissed(peerID, kind);
    return;
  }
  inviteWasEncrypted(callID);
  if (state_.is(Case::incoming) && state_.info()->callID == callID) {
    const CallInfo& ringing = *state_.info();
    if (ringing.roomID.isEmpty() && !roomID.isEmpty()) {
      assignState(CallState::incoming({callID, ringing.peerID, roomID, ringing.kind, 0}));
    }
    return;
  }
  if (state_.isLive()) {
    log(QStringLiteral("onCallInvite: BUSY branch fired, current state=") + state_.describe());
    if (CallClient* client = liveClient()) client->cancelCall(callID, roomID, "busy");
    history_.writeMissed(peerID, kind);
    return;
  }
  const CallInfo info{callID, peerID, roomID, kind, 0};
  if (secondsBetween(lastConnectedAt_, deps_.clock->now()) < kReconnectHoldWindow) {
    QPointer<CallViewModel> self(this);
    after(kInviteHoldSeconds, [self, callID, peerID, kind, info] {
      if (self) self->releaseHeldInvite(callID, peerID, kind, info);
    });
    return;
  }
  assignState(CallState::incoming(info));
}

void CallViewModel::releaseHeldInvite(const QString& callID, const QString& peerID,
                                      const QString& kind, const CallInfo& info) {
  if (recentlyCancelledCallIDs_.count(callID)) {
    log(QStringLiteral("onCallInvite: callID=") + callID +
        QStringLiteral(" cancelled during hold, suppressing"));
    history_.writeMissed(peerID, kind);
    return;
  }
  if (!state_.isLive()) assignState(CallState::incoming(info));
}

void CallViewModel::inviteWasEncrypted(const QString& callID) {
  // Every invite the SDK calls clear is pointed out, whatever this device's
  // own key state: only 0 means "not encrypted".
  CallClient* client = liveClient();
  if (!client || client->callInviteEncrypted(callID) != 0) return;
  clearIncomingCallID_ = callID;
  emit flagsChanged();
}

void CallViewModel::handleCallCancelled(const QString& callID, const QString& reason) {
  if (!liveClient()) return;
  if (endCallIfCurrent(callID, reason)) return;
  if (callID.isEmpty()) return;
  pruneRecentlyCancelledCallIDs();
  recentlyCancelledCallIDs_[callID] = deps_.clock->now();
  retryCancelledCallEnd(callID, reason, 0);
}

bool CallViewModel::endCallIfCurrent(const QString& callID, const QString& reason) {
  const CallInfo* info = state_.info();
  if (!info || (!callID.isEmpty() && info->callID != callID)) return false;
  leaveCurrentRoom(info->roomID, liveClient());
  stopMedia();
  assignState(CallState::ended(reason));
  scheduleReturnToIdle();
  return true;
}

void CallViewModel::retryCancelledCallEnd(const QString& callID, const QString& reason,
                                          int attempt) {
  if (attempt > 5) return;
  QPointer<CallViewModel> self(this);
  after(kCancelRetrySeconds, [self, callID, reason, attempt] {
    if (self && !self->endCallIfCurrent(callID, reason)) {
      self->retryCancelledCallEnd(callID, reason, attempt + 1);
    }
  });
}

void CallViewModel::pruneRecentlyCancelledCallIDs() {
  const double now = store::secondsSince1970(deps_.clock->now());
  std::erase_if(recentlyCancelledCallIDs_, [now](const auto& entry) {
    return !(store::secondsSince1970(entry.second) > now - kCancelRaceWindow);
  });
}

void CallViewModel::ringTimedOut(const QString& callID) {
  if (!state_.is(Case::incoming) || state_.info()->callID != callID) return;
  log(QStringLiteral("incoming ") + callID +
      QStringLiteral(" still ringing after 60.0 seconds: given up"));
  stopMedia();
  assignState(CallState::ended(QStringLiteral("timeout")));
  assignState(CallState::idle());
}

void CallViewModel::performAnswer() {
  if (!state_.is(Case::incoming)) {
    log(QStringLiteral("performAnswer: no ringing call (state ") + state_.describe() +
        QStringLiteral(")"));
    return;
  }
  CallClient* client = liveClient();
  if (!transportConnected_ || !client) {
    log(QStringLiteral("performAnswer: not connected yet, answer pending"));
    answerPending_ = true;
    return;
  }
  const CallInfo info = *state_.info();
  log(QStringLiteral("performAnswer: answering ") + info.callID);
  if (info.roomID.isEmpty()) {
    assignState(CallState::ended(kNoRoomToAnswer));
    scheduleReturnToIdle();
    return;
  }
  clearCallAgreed_ = clearIncomingCallID_ == info.callID;
  joinRoom(info.roomID);
  localStreamID_ = chooseStreamId();
  startMedia(info.kind);
  assignState(CallState::active({info.callID, info.peerID, info.roomID, info.kind, localStreamID_},
                                info.isVideo()));
  client->answerCall(info.callID, info.roomID, info.kind, localStreamID_);
}

void CallViewModel::queryPushOriginCall() {
  lastConnectedAt_ = deps_.clock->now();
  transportConnected_ = true;
  if (answerPending_) {
    answerPending_ = false;
    performAnswer();
  }
}

void CallViewModel::decline() {
  if (!state_.is(Case::incoming)) return;
  CallClient* client = liveClient();
  if (!client) {
    assignState(CallState::idle());
    return;
  }
  const CallInfo info = *state_.info();
  client->cancelCall(info.callID, info.roomID, QStringLiteral("declined_by_callee"));
  leaveCurrentRoom(info.roomID, client);
  stopMedia();
  assignState(CallState::idle());
}

void CallViewModel::joinCallMedia(const QString& callID) {
  CallClient* client = liveClient();
  if (!state_.is(Case::outgoing) || state_.info()->callID != callID || !client) return;
  const CallInfo info = *state_.info();
  localStreamID_ = chooseStreamId();
  startMedia(info.kind);
  client->joinCallMedia(callID, info.roomID, localStreamID_);
  assignState(CallState::active({info.callID, info.peerID, info.roomID, info.kind, localStreamID_},
                                info.isVideo()));
}

}  // namespace kandro::calls
