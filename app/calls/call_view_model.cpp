#include "app/calls/call_view_model.h"

#include <cstdio>
#include <random>

#include <QCoreApplication>
#include <QPointer>

#include "app/calls/call_screen_rules.h"
#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_jitter_buffer.h"
#include "app/media/video/h264_decoder.h"
#include "app/media/video/qt_camera_source.h"
#include "app/media/video/video_capture_engine.h"
#include "app/store/call_history_entry.h"
#include "app/store/storage_service.h"

namespace kandro::calls {

using Case = CallState::Case;

const QString CallViewModel::kCouldNotStart =
    QStringLiteral("Couldn't start the call \u2014 check your connection and try again");
const QString CallViewModel::kCouldNotReachServer =
    QStringLiteral("Couldn't reach the server \u2014 check your connection and try again");
const QString CallViewModel::kConnectionLost = QStringLiteral("Connection lost \u2014 call ended");
const QString CallViewModel::kNoMedia =
    QStringLiteral("No media received \u2014 check your connection");
const QString CallViewModel::kNoRoomToAnswer =
    QStringLiteral("Couldn't answer the call \u2014 the server did not send its room");

CallViewModel::CallViewModel(CallViewModelDeps deps, std::shared_ptr<CallClient> client,
                             QObject* parent)
    : CallSurface(parent),
      deps_(std::move(deps)),
      sounds_(deps_.sounds ? deps_.sounds : std::make_shared<AppCallSounds>()),
      client_(std::move(client)),
      lastConnectedAt_(deps_.clock->now()),
      history_(deps_.storage, deps_.clock, [this] { emit historyWritten(); }) {
  makeMediaEngines();
  if (client_) attachClient();
}

CallViewModel::~CallViewModel() {
  // The events of a client that outlives the model must not reach it.
  if (CallClient* c = liveClient()) c->setCallEvents({});
  // The capture engines tap the audio engine and the camera: they go first.
  audioCapture_.reset();
  video_.reset();
  receivedAudio_->setRunning(false);
  receivedAudio_->stop();
  jitterBuffer_.reset();
}

CallClient* CallViewModel::liveClient() const {
  return client_ && client_->alive() ? client_.get() : nullptr;
}

void CallViewModel::after(double seconds, std::function<void()> work) {
  auto slot = oneShots_.emplace(oneShots_.end());
  QPointer<CallViewModel> self(this);
  *slot = deps_.clock->after(seconds, [self, slot, work = std::move(work)] {
    if (!self) return;
    // The handle goes first; the work may schedule more.
    state::TimerPtr done = std::move(*slot);
    self->oneShots_.erase(slot);
    work();
  });
}

void CallViewModel::log(const QString& message) {
  const QString line = QStringLiteral("[Call] ") + message;
  std::fprintf(stdout, "%s\n", line.toUtf8().constData());
  std::fflush(stdout);
  if (logHandler) logHandler(line);
}

void CallViewModel::attachClient(QObject* source) {
  if (deps_.clientOf) client_ = deps_.clientOf(source);
  // A client handed over is connecting or has just connected: an invite in
  // its first seconds may be one the server kept while the app was closed,
  // with its cancel right behind it, so it is held as after a connect.
  lastConnectedAt_ = deps_.clock->now();
  attachClient();
}

void CallViewModel::attachClient() {
  CallClient* client = liveClient();
  if (!client) return;
  if (state_.isRunning()) receivedAudio_->forgetRemoteStream();

  QPointer<CallViewModel> self(this);
  // Signalling events already arrive on the main thread, one queued call per
  // event; each handler checks that the model still exists.
  CallEvents events;
  events.invite = [self](const QString& callId, const QString& callerId, const QString& roomId,
                         const QString& kind) {
    if (self) self->onCallInvite(callId, callerId, roomId, kind);
  };
  events.cancelled = [self](const QString& callId, const QString& reason) {
    if (self) self->handleCallCancelled(callId, reason);
  };
  events.answered = [self](const QString& callId, const QString&) {
    if (self) self->joinCallMedia(callId);
  };
  events.ended = [self](const QString& callId, const QString& reason) {
    if (self) self->handleCallEnded(callId, reason);
  };
  events.timeout = [self](const QString& callId, const QString& reason) {
    if (self) self->handleCallTimeout(callId, reason);
  };
  events.needsConsent = [self](const QString& roomId, const QString& reason) {
    if (self) self->handleConsentRequest(roomId, reason);
  };
  // Handled after the work already queued on the main thread.
  events.escalationFailed = [self](const QString& roomId, const QString& operation,
                                   const QString& reason) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, roomId, operation, reason] {
          if (self) self->handleEscalationFailed(roomId, operation, reason);
        },
        Qt::QueuedConnection);
  };
  // Video comes on the SDK's media thread: the generation is read there,
  // then the copy is queued to the main thread, where the model is looked
  // at.
  const std::shared_ptr<GenerationShadow> shadow = generationShadow_;
  auto generationOf = [shadow] {
    std::lock_guard<std::mutex> g(shadow->lock);
    return shadow->value;
  };
  // Audio goes on from the media thread itself: into the jitter buffer,
  // whose thread hands the decoded audio to the player.
  events.audioFrame = [received = receivedAudio_](uint32_t streamId, uint32_t sequence,
                                                  uint32_t timestampMs, const QByteArray& payload) {
    const auto* data = reinterpret_cast<const uint8_t*>(payload.constData());
    received->receive(streamId, sequence, timestampMs,
                      std::span<const uint8_t>(data, static_cast<size_t>(payload.size())),
                      received->generation());
  };
  events.videoFrame = [self, generationOf](uint32_t streamId, uint32_t, uint32_t timestampMs,
                                           bool keyframe, const QByteArray& payload) {
    const int64_t generation = generationOf();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, streamId, timestampMs, keyframe, payload, generation] {
          if (self) self->receiveVideoFrame(streamId, timestampMs, keyframe, payload, generation);
        },
        Qt::QueuedConnection);
  };
  client->setCallEvents(std::move(events));
}

void CallViewModel::setMicMuted(bool on) {
  if (isMicMuted_ == on) return;
  isMicMuted_ = on;
  emit flagsChanged();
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
  receivedAudio_->setRunning(state_.isRunning());
  if (state_.is(Case::incoming) || !state_.isLive()) setCallUIMinimized(false);
  log(QStringLiteral("state ") + old.describe() + QStringLiteral(" -> ") + state_.describe());
  handleTransition(old, state_);
  if (state_.is(Case::incoming)) {
    const QString callID = state_.info()->callID;
    QPointer<CallViewModel> self(this);
    after(kRingTimeoutSeconds, [self, callID] {
      if (self) self->ringTimedOut(callID);
    });
  }
  publishSurface();
  emit callStateChanged();
}

void CallViewModel::handleTransition(const CallState& from, const CallState& to) {
  const state::StateClock& clock = *deps_.clock;
  // 1. Ringing.
  if (to.is(Case::incoming) && !from.is(Case::incoming)) {
    const double sinceConnect =
        store::secondsSince1970(clock.now()) - store::secondsSince1970(lastConnectedAt_);
    if (sinceConnect < kReconnectHoldWindow) {
      const QString callID = to.info()->callID;
      QPointer<CallViewModel> self(this);
      after(kRingDelaySeconds, [self, callID] {
        if (!self || !self->state_.is(Case::incoming)) return;
        if (self->state_.info()->callID == callID) self->sounds_->startRinging();
      });
    } else {
      sounds_->startRinging();
    }
  } else if (!to.is(Case::incoming) && from.is(Case::incoming)) {
    sounds_->stopRinging();
    if (clearIncomingCallID_) {
      clearIncomingCallID_.reset();
      emit flagsChanged();
    }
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
    if (clearCallReason_) {
      clearCallReason_.reset();
      emit flagsChanged();
    }
  }
  // 3. Direction and start time: every new call sets both, also one that
  // starts while the previous call still shows as ended.
  if (!from.isLive() && (to.is(Case::incoming) || to.is(Case::outgoing))) {
    callStartedAt_ = clock.now();
    callIsOutgoing_ = to.is(Case::outgoing);
    clearCallAgreed_ = false;
  }
  // 4. Connected time.
  if (!connectedAt_ && to.isRunning()) {
    connectedAt_ = clock.now();
    return;
  }
  // 5. End of a call.
  if (from.isLive() && !to.isLive()) {
    answerPending_ = false;
    setMicMuted(false);
    sounds_->playCallEnded();
    history_.recordEnd(from, to, callIsOutgoing_, callStartedAt_, connectedAt_);
    callStartedAt_.reset();
    connectedAt_.reset();
    clearCallAgreed_ = false;
  }
}

void CallViewModel::scheduleReturnToIdle() {
  // Only the ending that scheduled it: a later call's ending keeps its own
  // two seconds.
  const uint64_t ending = ++endingNumber_;
  QPointer<CallViewModel> self(this);
  after(kReturnToIdleSeconds, [self, ending] {
    if (self && self->state_.is(Case::ended) && self->endingNumber_ == ending) {
      self->assignState(CallState::idle());
    }
  });
}

void CallViewModel::refreshCallSecurity() {
  CallClient* client = liveClient();
  if (!client) return;
  QString s = QStringLiteral("clear");
  if (client->handle() != 0) {
    if (std::optional<QString> answer = client->callSecurity()) s = *answer;
  }
  if (s == callSecurity_) return;
  callSecurity_ = s;
  emit flagsChanged();
}

void CallViewModel::cycleLocalVideo() {
  if (!state_.isRunning()) return;
  video_->cycleMode();
  emit flagsChanged();
}

int CallViewModel::unseenMissedCallCount() const { return history_.unseenMissedCount(); }

void CallViewModel::toggleMute() {
  const bool wasMuted = isMicMuted_;
  setMicMuted(!wasMuted);
  if (!audioCapture_) return;
  if (wasMuted) {
    audioCapture_->resumeTap();
  } else {
    audioCapture_->pauseTap();
  }
}

void CallViewModel::setSpeakerMode(SpeakerMode mode) {
  if (speakerMode_ != mode) {
    speakerMode_ = mode;
    emit flagsChanged();
  }
  audioGraph_->setSpeakerMuted(mode == SpeakerMode::muted);
}

void CallViewModel::cycleSpeakerMode() { setSpeakerMode(nextSpeakerMode(speakerMode_)); }

uint32_t CallViewModel::chooseStreamId() {
  if (deps_.newStreamId) {
    const uint32_t id = deps_.newStreamId();
    if (id != 0) return id;
  }
  static thread_local std::mt19937 rng{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(1, UINT32_MAX)(rng);
}

}  // namespace kandro::calls
