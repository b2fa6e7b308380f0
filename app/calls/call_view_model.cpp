#include "app/calls/call_view_model.h"

#include <cstdio>

#include <QCoreApplication>
#include <QPointer>

#include "app/store/call_history_entry.h"

namespace kandro::calls {

using Case = CallState::Case;

CallViewModel::CallViewModel(CallViewModelDeps deps, std::shared_ptr<CallClient> client,
                             QObject* parent)
    : CallSurface(parent),
      deps_(std::move(deps)),
      sounds_(deps_.sounds ? deps_.sounds : std::make_shared<AppCallSounds>()),
      client_(std::move(client)),
      history_(deps_.storage, deps_.clock,
               [this](const store::CallHistoryEntry& entry) {
                 emit historyWritten();
                 if (entry.status() == store::CallHistoryStatus::missed && !entry.isSeen()) {
                   emit callMissed(QString::fromStdString(entry.peerKandroId()),
                                   QString::fromStdString(entry.kind()));
                 }
               }),
      media_(links(),
             {.devices = deps_.media,
              .mediaClock = deps_.mediaClock,
              .releaseFreedMemory = deps_.releaseFreedMemory,
              .endWithHangUp = [this](const QString& reason) { signalling_.endWithHangUp(reason); },
              .handleParent = this}),
      signalling_(links(), media_, history_, consent_, *sounds_,
                  {.newStreamId = deps_.newStreamId, .reportEscalation = deps_.reportEscalation}),
      timers_(*deps_.clock) {
  if (client_) attachClient();
}

CallViewModel::~CallViewModel() {
  // The events of a client that outlives the model must not reach it.
  if (CallClient* c = liveClient()) c->setCallEvents({});
}

CallLinks CallViewModel::links() {
  return {.state = state_,
          .assign = [this](CallState next) { assignState(std::move(next)); },
          .client = [this] { return liveClient(); },
          .log = [this](const QString& line) { log(line); },
          .flagsChanged = [this] { emit flagsChanged(); },
          .clock = *deps_.clock,
          .timers = timers_};
}

CallClient* CallViewModel::liveClient() const {
  return client_ && client_->alive() ? client_.get() : nullptr;
}

void CallViewModel::log(const QString& message) {
  const QString line = QStringLiteral("[Call] ") + message;
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  if (logHandler) logHandler(line);
}

void CallViewModel::attachClient(QObject* source) {
  if (deps_.clientOf) client_ = deps_.clientOf(source);
  signalling_.clientHandedOver();
  attachClient();
}

void CallViewModel::attachClient() {
  CallClient* client = liveClient();
  if (!client) return;
  if (state_.isRunning()) media_.receivedAudio().forgetRemoteStream();

  QPointer<CallViewModel> self(this);
  // Signalling events already arrive on the main thread, one queued call per
  // event; each handler checks that the model still exists.
  CallEvents events;
  events.invite = [self](const QString& callId, const QString& callerId, const QString& roomId,
                         const QString& kind) {
    if (self) self->signalling_.onCallInvite(callId, callerId, roomId, kind);
  };
  events.cancelled = [self](const QString& callId, const QString& reason) {
    if (self) self->signalling_.handleCallCancelled(callId, reason);
  };
  events.answered = [self](const QString& callId, const QString&) {
    if (self) self->signalling_.joinCallMedia(callId);
  };
  events.ended = [self](const QString& callId, const QString& reason) {
    if (self) self->signalling_.handleCallEnded(callId, reason);
  };
  events.timeout = [self](const QString& callId, const QString& reason) {
    if (self) self->signalling_.handleCallTimeout(callId, reason);
  };
  events.needsConsent = [self](const QString& roomId, const QString& reason) {
    if (self) self->signalling_.handleConsentRequest(roomId, reason);
  };
  // Handled after the work already queued on the main thread.
  events.escalationFailed = [self](const QString& roomId, const QString& operation,
                                   const QString& reason) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, roomId, operation, reason] {
          if (self) self->signalling_.handleEscalationFailed(roomId, operation, reason);
        },
        Qt::QueuedConnection);
  };
  media_.addFrameEvents(events);
  client->setCallEvents(std::move(events));
}

void CallViewModel::setCallUIMinimized(bool on) {
  if (isCallUIMinimized_ == on) return;
  isCallUIMinimized_ = on;
  emit flagsChanged();
}

void CallViewModel::publishSurface() {
  State s = State::Idle;
  switch (state_.kind()) {
    case Case::outgoing:
      s = State::Outgoing;
      break;
    case Case::incoming:
      s = State::Incoming;
      break;
    case Case::connecting:
      s = State::Connecting;
      break;
    case Case::active:
      s = State::Active;
      break;
    case Case::ended:
      s = State::Ended;
      break;
    case Case::idle:
      s = State::Idle;
      break;
  }
  const CallInfo* info = state_.info();
  CallSurface::setState(s, info ? info->peerID : QString(), info ? info->kind : QString(),
                        state_.is(Case::ended) ? state_.reason() : QString());
}

void CallViewModel::assignState(CallState next) {
  const CallState old = std::move(state_);
  state_ = std::move(next);
  media_.receivedAudio().setRunning(state_.isRunning());
  if (state_.is(Case::incoming) || !state_.isLive()) setCallUIMinimized(false);
  log(QStringLiteral("state ") + old.describe() + QStringLiteral(" -> ") + state_.describe());
  handleTransition(old, state_);
  if (state_.is(Case::incoming)) signalling_.armRingTimeout(state_.info()->callID);
  publishSurface();
  emit callStateChanged();
}

void CallViewModel::handleTransition(const CallState& from, const CallState& to) {
  // 1. Ringing.
  if (to.is(Case::incoming) && !from.is(Case::incoming)) {
    if (signalling_.inConnectHold()) {
      const QString callID = to.info()->callID;
      timers_.after(CallSignalling::kRingDelaySeconds, [this, callID] {
        if (!state_.is(Case::incoming)) return;
        if (state_.info()->callID == callID) sounds_->startRinging();
      });
    } else {
      sounds_->startRinging();
    }
  } else if (!to.is(Case::incoming) && from.is(Case::incoming)) {
    sounds_->stopRinging();
    if (consent_.dropIncomingCallID()) emit flagsChanged();
  }
  // Capture access, as a call starts to ring or to dial ("video" exactly is
  // a video call).
  if ((to.is(Case::incoming) || to.is(Case::outgoing)) && !(from == to) && deps_.media) {
    for (const QString& line : deps_.media->checkCaptureAccess(to.info()->kind == "video")) {
      log(line);
    }
  }
  // 2. Ringback.
  if (to.is(Case::outgoing) && !from.is(Case::outgoing)) {
    sounds_->playRingback();
  } else if (from.is(Case::outgoing) && !to.is(Case::outgoing)) {
    sounds_->stopRingback();
    if (consent_.dropQuestion()) emit flagsChanged();
  }
  // 3. Direction and start time: every new call sets both, also one that
  // starts while the previous call still shows as ended.
  if (!from.isLive() && (to.is(Case::incoming) || to.is(Case::outgoing))) {
    history_.callStarted(to.is(Case::outgoing));
    consent_.setAgreed(false);
  }
  // 4. Connected time.
  if (!history_.connectedAt() && to.isRunning()) {
    history_.callConnected();
    return;
  }
  // 5. End of a call.
  if (from.isLive() && !to.isLive()) {
    signalling_.dropPendingAnswer();
    media_.setMicMuted(false);
    sounds_->playCallEnded();
    history_.recordEnd(from, to);
    consent_.setAgreed(false);
  }
}

}  // namespace kandro::calls
