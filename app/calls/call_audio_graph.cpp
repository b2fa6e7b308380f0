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
  publishPlayer();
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
  receivedAudio_->backlog()->reset();
  publishPlayer();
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
  receivedAudio_->decoded(std::move(pcm), generation);
}

void CallViewModel::publishPlayer() {
  media::DuplexAudioEngine* engine = playerAttached_ ? sharedAudioEngine_.get() : nullptr;
  receivedAudio_->setPlayer(engine, playerAttached_ && playbackFormat_.has_value(),
                            engine && engine->isRunning());
}

}  // namespace kandro::calls
