// CallMedia: the engines made once for the model, the start and the stop of
// a call's media, the two watchdogs armed by every start, the received
// frames as they reach the jitter buffer and the video decoder, and the
// controls.
#include "app/calls/call_media.h"

#include <chrono>

#include <QCoreApplication>
#include <QSysInfo>

#include "app/calls/call_screen_rules.h"
#include "app/calls/call_signalling.h"
#include "app/calls/freed_memory.h"
#include "app/calls/resource_snapshot.h"
#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_jitter_buffer.h"
#include "app/media/audio/opus_codec.h"
#include "app/media/video/h264_decoder.h"
#include "app/media/video/video_capture_engine.h"

namespace kandro::calls {

using Case = CallState::Case;

namespace {
QString seconds(std::chrono::steady_clock::time_point since) {
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - since;
  return QString::number(d.count(), 'f', 3);
}
}  // namespace

CallMedia::CallMedia(CallLinks links, Inputs inputs)
    : links_(std::move(links)), inputs_(std::move(inputs)) {
  const std::weak_ptr<bool> self = alive_;
  // Work the engines queue for the main thread; dropped with the media.
  // Called from the engines' threads too: the media are looked at only on
  // the main thread.
  const auto onMain = [self](std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)] {
          if (!self.expired()) work();
        },
        Qt::QueuedConnection);
  };
  ReceivedCallAudio::Hooks received;
  // At once on the main thread, queued from any other.
  received.onMain = [self](std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)] {
          if (!self.expired()) work();
        },
        Qt::AutoConnection);
  };
  // The hooks below run through `onMain`, while the media exist.
  received.log = [this](const QString& line) { links_.log(line); };
  received.mediaArrived = [this](int64_t generation) {
    if (generation != mediaGeneration_ || !links_.state.isRunning()) return;
    didReceiveAnyMediaFrame_ = true;
    lastMediaFrameAt_ = links_.clock.now();
  };
  received.checkGraph = [this](int64_t generation) {
    if (generation == mediaGeneration_) {
      audioGraph_->ensure(QStringLiteral("per-frame watchdog"), false);
    }
  };
  received.clock = inputs_.mediaClock;
  receivedAudio_ = std::make_shared<ReceivedCallAudio>(std::move(received));

  media::AudioCaptureEngine::Deps audioDeps;
  audioDeps.ownerQueue = onMain;
  audioCapture_ = std::make_unique<media::AudioCaptureEngine>(std::move(audioDeps));
  audioCapture_->onTapTick = [this, self] {
    if (!self.expired()) audioGraph_->ensure(QStringLiteral("capture tap heartbeat"), false);
  };
  audioCapture_->onSustainedSilenceStateChanged = [this, self](bool silent) {
    if (self.expired()) return;
    if (microphoneSeemsSilent_ == silent) return;
    microphoneSeemsSilent_ = silent;
    links_.flagsChanged();
  };
  audioCapture_->logHandler = [this, self](const std::string& line) {
    if (!self.expired()) links_.log(QString::fromStdString(line));
  };

  CallAudioGraph::Deps graphDeps;
  graphDeps.log = [this](const QString& line) { links_.log(line); };
  graphDeps.mediaSeconds = [this] { return mediaSeconds(); };
  graphDeps.received = receivedAudio_;
  graphDeps.capture = audioCapture_.get();
  audioGraph_ = std::make_unique<CallAudioGraph>(std::move(graphDeps));

  CallVideo::Deps videoDeps;
  videoDeps.media = inputs_.devices;
  videoDeps.onMain = onMain;
  videoDeps.log = [this](const QString& line) { links_.log(line); };
  videoDeps.cameraChanged = [this] { links_.flagsChanged(); };
  videoDeps.handleParent = inputs_.handleParent;
  video_ = std::make_unique<CallVideo>(std::move(videoDeps));
}

CallMedia::~CallMedia() {
  noMediaWatchdog_.reset();
  midCallSilenceTimer_.reset();
  // The capture engines tap the audio engine and the camera: they go first.
  audioCapture_.reset();
  video_.reset();
  receivedAudio_->setRunning(false);
  receivedAudio_->stop();
  jitterBuffer_.reset();
}

void CallMedia::addFrameEvents(CallEvents& events) {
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
  const std::weak_ptr<bool> self = alive_;
  events.videoFrame = [this, self, generationOf](uint32_t streamId, uint32_t, uint32_t timestampMs,
                                                 bool keyframe, const QByteArray& payload) {
    const int64_t generation = generationOf();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, self, streamId, timestampMs, keyframe, payload, generation] {
          if (!self.expired()) {
            receiveVideoFrame(streamId, timestampMs, keyframe, payload, generation);
          }
        },
        Qt::QueuedConnection);
  };
}

void CallMedia::start(const QString& kind, uint32_t streamID, CallClient& client) {
  keepFreedMemoryBounded();
  links_.log(QStringLiteral("[Resource] startMedia: ") + resourceUsageSummary());
  ++mediaGeneration_;
  {
    std::lock_guard<std::mutex> g(generationShadow_->lock);
    generationShadow_->value = mediaGeneration_;
  }
  // Lateness is judged afresh for every media start.
  const auto clock = [this] { return mediaNow(); };
  receivedAudio_->startMedia(mediaGeneration_, kMediaStaleThresholdMs);
  video_->startChecks(kMediaStaleThresholdMs, clock);
  didReceiveAnyMediaFrame_ = false;
  lastMediaFrameAt_.reset();
  microphoneSeemsSilent_ = false;
  callSecurity_.clear();
  links_.flagsChanged();

  const int64_t generation = mediaGeneration_;
  state::StateClock& stateClock = links_.clock;
  noMediaWatchdog_ =
      stateClock.after(kNoMediaTimeoutSeconds, [this, generation] { noMediaTimedOut(generation); });
  midCallSilenceTimer_ = stateClock.every(kMidCallSilenceCheckInterval,
                                          [this, generation] { checkMidCallSilence(generation); });

  std::unique_ptr<media::OpusDecoder> decoder = media::OpusDecoder::create(48000, 1);
  // A start without a stop replaces the previous start's engine: the capture
  // lets go of its input first. As in `stop`, the engine leaves the model
  // before it is stopped, and goes before the new one is made.
  if (std::unique_ptr<media::DuplexAudioEngine> previous = audioGraph_->detach()) {
    audioGraph_->publishPlayer();
    audioCapture_->stop();
    previous->stopPlayer();
  }
  video_->dropDecoder();
  const std::shared_ptr<CallMediaDevices>& devices = inputs_.devices;
  audioGraph_->attach(devices ? devices->makeAudioEngine() : nullptr,
                      speakerMode_ == SpeakerMode::muted);
  receivedAudio_->setJitterBuffer(nullptr);
  jitterBuffer_.reset();
  if (decoder) {
    // Decoded audio goes from the jitter buffer's thread to the player.
    jitterBuffer_ = std::make_unique<media::AudioJitterBuffer>(
        std::move(decoder), [received = receivedAudio_, generation](media::PcmFrame pcm) {
          received->decoded(std::move(pcm), generation);
        });
    receivedAudio_->setJitterBuffer(jitterBuffer_.get());
  }
  logAudioEnvironment();

  if (media::DuplexAudioEngine* engine = audioGraph_->engine()) {
    const std::weak_ptr<bool> self = alive_;
    audioCapture_->start(streamID, client.mediaPort(), &engine->input(), [this, self, kind] {
      if (self.expired()) return;
      // A mute given before the capture ran holds.
      if (isMicMuted_) audioCapture_->pauseTap();
      audioGraph_->start(kind);
    });
  }
  if (kind == QStringLiteral("video")) {
    video_->start(streamID, client.videoPort());
    links_.flagsChanged();
  }
}

void CallMedia::stop() {
  const auto t0 = std::chrono::steady_clock::now();
  const bool hadMedia = audioGraph_->engine() || jitterBuffer_ || video_->decoder();
  // Stopping a device may run the main thread's pending events (Qt's
  // PulseAudio sink and source do while they are torn down), and among them
  // may be another ending of this call, or its decoded audio. The call's media
  // leave the model before any of them is stopped: such an event finds none
  // to stop, start or feed, and none is destroyed while it is stopping.
  // The received audio lets go of the jitter buffer and the player first:
  // no frame reaches either once they are stopped.
  receivedAudio_->stop();
  std::unique_ptr<media::DuplexAudioEngine> engine = audioGraph_->detach();
  std::unique_ptr<media::AudioJitterBuffer> jitterBuffer = std::move(jitterBuffer_);
  std::shared_ptr<media::H264Decoder> decoder = video_->takeDecoder();
  noMediaWatchdog_.reset();
  midCallSilenceTimer_.reset();
  lastMediaFrameAt_.reset();

  if (audioCapture_) audioCapture_->stop();
  const bool videoChanged = video_->stop();
  if (decoder) decoder->invalidate();
  decoder.reset();
  links_.log(QStringLiteral("stopMedia: after capture/decoder stop \u2014 ") + seconds(t0) +
             QStringLiteral("s"));

  if (engine) {
    engine->stopPlayer();
    engine->stop();
  }
  engine.reset();

  std::optional<media::AudioPlayoutQueue::Counters> counters;
  if (jitterBuffer) counters = jitterBuffer->takeCounters();
  jitterBuffer.reset();

  receivedAudio_->backlog()->reset();
  audioGraph_->forgetRebuilds();

  links_.log(QStringLiteral("stopMedia: after audio engine stop \u2014 ") + seconds(t0) +
             QStringLiteral("s"));
  links_.log(QStringLiteral("stopMedia: after AudioSessionManager.deactivate \u2014 ") +
             seconds(t0) + QStringLiteral("s"));
  links_.log(QStringLiteral("[Resource] stopMedia: ") + resourceUsageSummary());
  logMediaTotals(counters);
  if (videoChanged) links_.flagsChanged();
  if (hadMedia) releaseFreedMemoryLater();
}

void CallMedia::releaseFreedMemoryLater() {
  // The call's codecs, buffers and queues are freed, but the allocator keeps
  // their pages (each media thread's arena its own), so every call left its
  // size behind: once the media threads are done, the pages go back to the
  // system, unless another call's media started meanwhile.
  const int64_t generation = mediaGeneration_;
  links_.timers.after(kReleaseFreedMemorySeconds, [this, generation] {
    if (mediaGeneration_ != generation || audioGraph_->engine()) return;
    if (inputs_.releaseFreedMemory) {
      inputs_.releaseFreedMemory();
    } else {
      releaseFreedMemory();
    }
  });
}

void CallMedia::noMediaTimedOut(int64_t generation) {
  if (generation != mediaGeneration_ || didReceiveAnyMediaFrame_ || !links_.state.isRunning()) {
    return;
  }
  links_.log(QStringLiteral("no media received within 10s \u2014 ending call"));
  inputs_.endWithHangUp(CallSignalling::kNoMedia);
}

void CallMedia::checkMidCallSilence(int64_t generation) {
  if (generation != mediaGeneration_ || !links_.state.is(Case::active) || !lastMediaFrameAt_) {
    return;
  }
  const double silent =
      store::secondsSince1970(links_.clock.now()) - store::secondsSince1970(*lastMediaFrameAt_);
  // A hair of tolerance: the clock's seconds are doubles, and 25.0 s of
  // silence read back as 24.999999 must end the call too.
  if (silent + 1e-9 < kMidCallSilenceTimeoutSeconds) return;
  links_.log(
      QStringLiteral("no media received for 25s mid-call \u2014 connection likely dead, ending "
                     "call"));
  inputs_.endWithHangUp(CallSignalling::kConnectionLost);
}

void CallMedia::logMediaTotals(const std::optional<media::AudioPlayoutQueue::Counters>& counters) {
  CallDropLog& staleAudioLog = receivedAudio_->staleLog();
  CallDropLog& backlogLog = receivedAudio_->backlogLog();
  const int64_t staleAudio = staleAudioLog.total();
  CallDropLog& staleVideoLog = video_->staleLog();
  const int64_t staleVideo = staleVideoLog.total();
  const int64_t backlog = backlogLog.total();
  staleAudioLog.reset();
  staleVideoLog.reset();
  backlogLog.reset();
  if (counters && counters->played + counters->concealed > 0) {
    const media::AudioPlayoutQueue::Counters& c = *counters;
    const int64_t average = c.played > 0 ? c.targetSumMs / c.played : 0;
    links_.log(
        QStringLiteral("audio playout this call: played %1, concealed %2 (%3 rebuilt from the "
                       "next packet), late %4, skipped to catch up %5, over the limit %6, depth "
                       "average %7 ms, peak %8 ms")
            .arg(c.played)
            .arg(c.concealed)
            .arg(c.recovered)
            .arg(c.late)
            .arg(c.skipped)
            .arg(c.overflowed)
            .arg(average)
            .arg(c.targetPeakMs));
  }
  if (staleAudio + staleVideo + backlog > 0) {
    links_.log(QStringLiteral("dropped this call: stale audio %1, audio over the playback "
                              "backlog %2, stale video %3")
                   .arg(staleAudio)
                   .arg(backlog)
                   .arg(staleVideo));
  }
}

void CallMedia::logAudioEnvironment() {
  // A desktop session grants the microphone: authorised.
  links_.log(QStringLiteral("[AudioPipeline] ") + QSysInfo::prettyProductName() +
             QStringLiteral(" microphonePermission=3"));
}

std::chrono::steady_clock::time_point CallMedia::mediaNow() const {
  return inputs_.mediaClock ? inputs_.mediaClock() : std::chrono::steady_clock::now();
}

double CallMedia::mediaSeconds() const {
  return std::chrono::duration<double>(mediaNow().time_since_epoch()).count();
}

void CallMedia::receiveAudioFrame(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                                  const QByteArray& bytes, int64_t generation) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  receivedAudio_->receive(streamID, sequence, timestampMs,
                          std::span<const uint8_t>(data, static_cast<size_t>(bytes.size())),
                          generation);
}

void CallMedia::receiveVideoFrame(uint32_t streamID, uint32_t timestampMs, bool isKeyframe,
                                  const QByteArray& bytes, int64_t generation) {
  if (generation != mediaGeneration_ || !links_.state.isRunning()) return;
  // Video never picks the peer's stream; once audio did, other streams go.
  if (const std::optional<uint32_t> remote = receivedAudio_->remoteStream();
      remote && *remote != streamID) {
    return;
  }
  if (!video_->inTime(timestampMs, mediaSeconds())) {
    // Too late to be shown, and no media for the watchdogs; but the frames
    // after it are predicted from it, so it is still decoded: dropped, it
    // would leave the picture frozen until the peer's next keyframe.
    video_->decode(bytes, isKeyframe, timestampMs, false);
    return;
  }
  didReceiveAnyMediaFrame_ = true;
  lastMediaFrameAt_ = links_.clock.now();
  video_->decode(bytes, isKeyframe, timestampMs, true);
}

void CallMedia::setMicMuted(bool on) {
  if (isMicMuted_ == on) return;
  isMicMuted_ = on;
  links_.flagsChanged();
}

void CallMedia::toggleMute() {
  const bool wasMuted = isMicMuted_;
  setMicMuted(!wasMuted);
  if (!audioCapture_) return;
  if (wasMuted) {
    audioCapture_->resumeTap();
  } else {
    audioCapture_->pauseTap();
  }
}

void CallMedia::setSpeakerMode(SpeakerMode mode) {
  if (speakerMode_ != mode) {
    speakerMode_ = mode;
    links_.flagsChanged();
  }
  audioGraph_->setSpeakerMuted(mode == SpeakerMode::muted);
}

void CallMedia::cycleSpeakerMode() { setSpeakerMode(nextSpeakerMode(speakerMode_)); }

void CallMedia::cycleLocalVideo() {
  if (!links_.state.isRunning()) return;
  video_->cycleMode();
  links_.flagsChanged();
}

void CallMedia::refreshCallSecurity() {
  CallClient* client = links_.client();
  if (!client) return;
  QString s = QStringLiteral("clear");
  if (client->handle() != 0) {
    if (std::optional<QString> answer = client->callSecurity()) s = *answer;
  }
  if (s == callSecurity_) return;
  callSecurity_ = s;
  links_.flagsChanged();
}

}  // namespace kandro::calls
