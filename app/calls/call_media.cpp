// CallViewModel: the media of a call — the engines made once for the model,
// the start and the stop of a call's media, the two watchdogs armed by every
// start, and the received frames as they reach the jitter buffer and the
// video decoder.
#include <chrono>

#include <QCoreApplication>
#include <QPointer>
#include <QSysInfo>

#include "app/calls/call_view_model.h"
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

void CallViewModel::makeMediaEngines() {
  QPointer<CallViewModel> self(this);
  // Work the engines queue for the main thread; dropped with the model.
  // Called from the engines' threads too: the model is looked at only on the
  // main thread.
  const auto onMain = [self](std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)] {
          if (self) work();
        },
        Qt::QueuedConnection);
  };
  ReceivedCallAudio::Hooks received;
  // At once on the main thread, queued from any other.
  received.onMain = [self](std::function<void()> work) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, work = std::move(work)] {
          if (self) work();
        },
        Qt::AutoConnection);
  };
  received.log = [self](const QString& line) { self->log(line); };
  received.mediaArrived = [self](int64_t generation) {
    if (generation != self->mediaGeneration_ || !self->state_.isRunning()) return;
    self->didReceiveAnyMediaFrame_ = true;
    self->lastMediaFrameAt_ = self->deps_.clock->now();
  };
  received.checkGraph = [self](int64_t generation) {
    if (generation == self->mediaGeneration_) {
      self->audioGraph_->ensure(QStringLiteral("per-frame watchdog"), false);
    }
  };
  received.clock = deps_.mediaClock;
  receivedAudio_ = std::make_shared<ReceivedCallAudio>(std::move(received));

  media::AudioCaptureEngine::Deps audioDeps;
  audioDeps.ownerQueue = onMain;
  audioCapture_ = std::make_unique<media::AudioCaptureEngine>(std::move(audioDeps));
  audioCapture_->onTapTick = [self] {
    if (self) self->audioGraph_->ensure(QStringLiteral("capture tap heartbeat"), false);
  };
  audioCapture_->onSustainedSilenceStateChanged = [self](bool silent) {
    if (!self || self->microphoneSeemsSilent_ == silent) return;
    self->microphoneSeemsSilent_ = silent;
    emit self->flagsChanged();
  };
  audioCapture_->logHandler = [self](const std::string& line) {
    if (self) self->log(QString::fromStdString(line));
  };

  CallAudioGraph::Deps graphDeps;
  graphDeps.log = [this](const QString& line) { log(line); };
  graphDeps.mediaSeconds = [this] { return mediaSeconds(); };
  graphDeps.received = receivedAudio_;
  graphDeps.capture = audioCapture_.get();
  audioGraph_ = std::make_unique<CallAudioGraph>(std::move(graphDeps));

  CallVideo::Deps videoDeps;
  videoDeps.media = deps_.media;
  videoDeps.onMain = onMain;
  videoDeps.log = [this](const QString& line) { log(line); };
  videoDeps.cameraChanged = [this] { emit flagsChanged(); };
  videoDeps.handleParent = this;
  video_ = std::make_unique<CallVideo>(std::move(videoDeps));
}

void CallViewModel::startMedia(const QString& kind) {
  CallClient* client = liveClient();
  if (!client) return;
  keepFreedMemoryBounded();
  log(QStringLiteral("[Resource] startMedia: ") + resourceUsageSummary());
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
  emit flagsChanged();

  const int64_t generation = mediaGeneration_;
  QPointer<CallViewModel> self(this);
  noMediaWatchdog_ = deps_.clock->after(kNoMediaTimeoutSeconds, [self, generation] {
    if (self) self->noMediaTimedOut(generation);
  });
  midCallSilenceTimer_ = deps_.clock->every(kMidCallSilenceCheckInterval, [self, generation] {
    if (self) self->checkMidCallSilence(generation);
  });

  std::unique_ptr<media::OpusDecoder> decoder = media::OpusDecoder::create(48000, 1);
  // A start without a stop replaces the previous start's engine: the capture
  // lets go of its input first. As in stopMedia, the engine leaves the model
  // before it is stopped, and goes before the new one is made.
  if (std::unique_ptr<media::DuplexAudioEngine> previous = audioGraph_->detach()) {
    audioGraph_->publishPlayer();
    audioCapture_->stop();
    previous->stopPlayer();
  }
  video_->dropDecoder();
  audioGraph_->attach(deps_.media ? deps_.media->makeAudioEngine() : nullptr,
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
    audioCapture_->start(localStreamID_, client->mediaPort(), &engine->input(), [self, kind] {
      if (!self) return;
      // A mute given before the capture ran holds.
      if (self->isMicMuted_) self->audioCapture_->pauseTap();
      self->audioGraph_->start(kind);
    });
  }
  if (kind == QStringLiteral("video")) {
    video_->start(localStreamID_, client->videoPort());
    emit flagsChanged();
  }
}

void CallViewModel::stopMedia() {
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
  inviteAckWatchdog_.reset();
  midCallSilenceTimer_.reset();
  lastMediaFrameAt_.reset();

  if (audioCapture_) audioCapture_->stop();
  const bool videoChanged = video_->stop();
  if (decoder) decoder->invalidate();
  decoder.reset();
  log(QStringLiteral("stopMedia: after capture/decoder stop \u2014 ") + seconds(t0) +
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

  log(QStringLiteral("stopMedia: after audio engine stop \u2014 ") + seconds(t0) +
      QStringLiteral("s"));
  log(QStringLiteral("stopMedia: after AudioSessionManager.deactivate \u2014 ") + seconds(t0) +
      QStringLiteral("s"));
  log(QStringLiteral("[Resource] stopMedia: ") + resourceUsageSummary());
  logMediaTotals(counters);
  if (videoChanged) emit flagsChanged();
  if (hadMedia) releaseFreedMemoryLater();
}

void CallViewModel::releaseFreedMemoryLater() {
  // The call's codecs, buffers and queues are freed, but the allocator keeps
  // their pages (each media thread's arena its own), so every call left its
  // size behind: once the media threads are done, the pages go back to the
  // system, unless another call's media started meanwhile.
  const int64_t generation = mediaGeneration_;
  QPointer<CallViewModel> self(this);
  after(kReleaseFreedMemorySeconds, [self, generation] {
    if (!self || self->mediaGeneration_ != generation || self->audioGraph_->engine()) return;
    if (self->deps_.releaseFreedMemory) {
      self->deps_.releaseFreedMemory();
    } else {
      releaseFreedMemory();
    }
  });
}

void CallViewModel::logMediaTotals(
    const std::optional<media::AudioPlayoutQueue::Counters>& counters) {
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
    log(QStringLiteral("audio playout this call: played %1, concealed %2 (%3 rebuilt from the "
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
    log(QStringLiteral("dropped this call: stale audio %1, audio over the playback backlog %2, "
                       "stale video %3")
            .arg(staleAudio)
            .arg(backlog)
            .arg(staleVideo));
  }
}

void CallViewModel::logAudioEnvironment() {
  // A desktop session grants the microphone: authorised.
  log(QStringLiteral("[AudioPipeline] ") + QSysInfo::prettyProductName() +
      QStringLiteral(" microphonePermission=3"));
}

std::chrono::steady_clock::time_point CallViewModel::mediaNow() const {
  return deps_.mediaClock ? deps_.mediaClock() : std::chrono::steady_clock::now();
}

double CallViewModel::mediaSeconds() const {
  return std::chrono::duration<double>(mediaNow().time_since_epoch()).count();
}

void CallViewModel::receiveAudioFrame(uint32_t streamID, uint32_t sequence, uint32_t timestampMs,
                                      const QByteArray& bytes, int64_t generation) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  receivedAudio_->receive(streamID, sequence, timestampMs,
                          std::span<const uint8_t>(data, static_cast<size_t>(bytes.size())),
                          generation);
}

void CallViewModel::receiveVideoFrame(uint32_t streamID, uint32_t timestampMs, bool isKeyframe,
                                      const QByteArray& bytes, int64_t generation) {
  if (generation != mediaGeneration_ || !state_.isRunning()) return;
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
  lastMediaFrameAt_ = deps_.clock->now();
  video_->decode(bytes, isKeyframe, timestampMs, true);
}

}  // namespace kandro::calls
