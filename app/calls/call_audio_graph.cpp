// CallViewModel: the audio engine of a call — its start once the capture
// runs, the player and the checks that keep it playing, the configuration
// change, the speaker mode, and the decoded audio of the peer on its way to
// the player within the backlog budget.
#include <QPointer>
#include <QSysInfo>

#include "app/calls/call_view_model.h"
#include "app/media/audio/audio_capture_engine.h"

namespace kandro::calls {

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

void CallViewModel::startSharedEngine(const QString& kind) {
  if (!sharedAudioEngine_) return;
  audioCapture_->setTargetBitrateBitsPerSecond(
      kind == QStringLiteral("video") ? kVideoCallAudioBitrate : kVoiceCallAudioBitrate);
  observeEngineConfigurationChanges();
  if (std::optional<std::string> e = sharedAudioEngine_->start()) {
    log(QStringLiteral("Failed to start shared audio engine: ") + QString::fromStdString(*e));
    return;
  }
  ensureAudioGraph(QStringLiteral("post-start forced rebuild"), true);
  log(QStringLiteral("Shared engine started: isRunning=") + flag(sharedAudioEngine_->isRunning()) +
      QStringLiteral(", playerNode.isPlaying=") +
      flag(playerAttached_ && sharedAudioEngine_->playerIsPlaying()));
}

void CallViewModel::setupPlayback() {
  playerAttached_ = true;
  sharedAudioEngine_->setPlayerVolume(speakerMode_ == SpeakerMode::muted ? 0.0f : 1.0f);
  log(QStringLiteral("Playback setup complete \u2014 player attached"));
}

bool CallViewModel::ensureAudioGraph(const QString& reason, bool force) {
  media::DuplexAudioEngine* engine = sharedAudioEngine_.get();
  if (!engine || !playerAttached_) return false;
  const double now = mediaSeconds();
  if (!force) {
    if (engine->isRunning() && engine->playerIsPlaying() && playbackFormat_) return false;
    if (now - lastRebuildTime_ < kMinRebuildInterval) return false;
  }
  if (!engine->isRunning()) {
    if (std::optional<std::string> e = engine->start()) {
      log(QStringLiteral("[AudioPipeline] FAILED to start engine (reason=") + reason +
          QStringLiteral("): ") + QString::fromStdString(*e));
      // A failed try counts for the spacing too: a device that cannot open
      // is tried again at most every 0.35 s, not for every decoded frame.
      lastRebuildTime_ = now;
      return false;
    }
    log(QStringLiteral("[AudioPipeline] engine started (reason=") + reason + QStringLiteral(")"));
  }
  playbackFormat_ = media::AudioFormat{media::DuplexAudioEngine::kSampleRate, 1};
  if (!engine->playerIsPlaying()) {
    engine->playPlayer();
    log(QStringLiteral("[AudioPipeline] playerNode started (reason=") + reason +
        QStringLiteral(")"));
  }
  audioBacklog_->reset();
  flushPendingPCM();
  lastRebuildTime_ = now;
  log(QStringLiteral("[AudioPipeline] graph rebuilt (reason=") + reason +
      QStringLiteral(") format=") + QString::number(playbackFormat_->sampleRate, 'f', 1) +
      QStringLiteral("Hz/") + QString::number(playbackFormat_->channels) +
      QStringLiteral("ch isRunning=") + flag(engine->isRunning()) + QStringLiteral(" isPlaying=") +
      flag(engine->playerIsPlaying()));
  return true;
}

void CallViewModel::observeEngineConfigurationChanges() {
  if (!sharedAudioEngine_) return;
  QPointer<CallViewModel> self(this);
  sharedAudioEngine_->setOnConfigurationChange([self] {
    if (self) self->handleEngineConfigurationChange();
  });
  engineConfigObserved_ = true;
}

void CallViewModel::handleEngineConfigurationChange() {
  if (!sharedAudioEngine_) return;
  log(QStringLiteral("[AudioPipeline] AVAudioEngineConfigurationChange received (likely "
                     "voice-processing graph reconfiguration), engine.isRunning=") +
      flag(sharedAudioEngine_->isRunning()));
  audioCapture_->reinstallTap();
  ensureAudioGraph(QStringLiteral("AVAudioEngineConfigurationChange"), true);
  log(QStringLiteral(
          "[AudioPipeline] AVAudioEngineConfigurationChange handled, engine.isRunning=") +
      flag(sharedAudioEngine_ && sharedAudioEngine_->isRunning()));
}

void CallViewModel::logAudioEnvironment() {
  // A desktop session grants the microphone: authorised.
  log(QStringLiteral("[AudioPipeline] ") + QSysInfo::prettyProductName() +
      QStringLiteral(" microphonePermission=3"));
}

void CallViewModel::setSpeakerMode(SpeakerMode mode) {
  if (speakerMode_ != mode) {
    speakerMode_ = mode;
    emit flagsChanged();
  }
  if (sharedAudioEngine_ && playerAttached_) {
    sharedAudioEngine_->setPlayerVolume(mode == SpeakerMode::muted ? 0.0f : 1.0f);
  }
}

void CallViewModel::handleDecodedPCM(PCMFrame pcm, int64_t generation) {
  if (generation != mediaGeneration_) return;
  ensureAudioGraph(QStringLiteral("per-frame watchdog"), false);
  playOrQueuePCM(std::move(pcm));
}

void CallViewModel::playOrQueuePCM(PCMFrame pcm) {
  if (playbackFormat_ && playerAttached_) {
    playPCM(pcm);
  } else {
    pendingPCMBeforeFormatReady_.push(std::move(pcm));
  }
}

void CallViewModel::flushPendingPCM() {
  if (!playbackFormat_ || !playerAttached_) return;
  for (const PCMFrame& pcm : pendingPCMBeforeFormatReady_.take()) playPCM(pcm);
}

void CallViewModel::playPCM(const PCMFrame& pcm) {
  if (!playbackFormat_ || !sharedAudioEngine_) return;
  const double rate = playbackFormat_->sampleRate;
  if (!didLogFirstPlayedBuffer_) {
    didLogFirstPlayedBuffer_ = true;
    log(QStringLiteral("playPCM first call: engineRunning=") +
        flag(sharedAudioEngine_->isRunning()) + QStringLiteral(", playerNode.isPlaying=") +
        flag(sharedAudioEngine_->playerIsPlaying()) + QStringLiteral(", samples=") +
        QString::number(pcm.size()) + QStringLiteral(", format=") + QString::number(rate, 'f', 1) +
        QStringLiteral("Hz"));
  }
  if (!audioBacklog_->admit(static_cast<int64_t>(pcm.size()), rate)) {
    if (std::optional<QString> line = backlogLog_.record(mediaSeconds(), [] {
          return QStringLiteral(
              "audio backlog > 600ms \u2014 dropping chunk (playback queue over real-time budget)");
        })) {
      log(*line);
    }
    return;
  }
  const double ms = static_cast<double>(pcm.size()) / rate * 1000.0;
  std::vector<float> samples(pcm.size());
  pcmToFloat(pcm, samples);
  // The completion runs on the speaker's thread; the account has its lock.
  sharedAudioEngine_->schedule(std::move(samples),
                               [backlog = audioBacklog_, ms] { backlog->release(ms); });
}

}  // namespace kandro::calls
