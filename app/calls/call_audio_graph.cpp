#include "app/calls/call_audio_graph.h"

#include <utility>

#include "app/media/audio/audio_capture_engine.h"

namespace kandro::calls {

namespace {
QString flag(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }
}  // namespace

CallAudioGraph::CallAudioGraph(Deps deps) : deps_(std::move(deps)) {}

void CallAudioGraph::attach(std::unique_ptr<media::DuplexAudioEngine> engine, bool speakerMuted) {
  engine_ = std::move(engine);
  if (!engine_) return;
  using Side = media::DuplexAudioEngine::Side;
  if (auto e = engine_->enableVoiceProcessing(Side::output)) {
    deps_.log(QStringLiteral("Failed to enable voice processing on output: ") +
              QString::fromStdString(*e));
  }
  if (auto e = engine_->enableVoiceProcessing(Side::input)) {
    deps_.log(QStringLiteral("Failed to enable voice processing on input: ") +
              QString::fromStdString(*e));
  }
  playerAttached_ = true;
  publishPlayer();
  engine_->setPlayerVolume(speakerMuted ? 0.0f : 1.0f);
  deps_.log(QStringLiteral("Playback setup complete \u2014 player attached"));
}

std::unique_ptr<media::DuplexAudioEngine> CallAudioGraph::detach() {
  playbackFormat_.reset();
  playerAttached_ = false;
  return std::move(engine_);
}

void CallAudioGraph::start(const QString& kind) {
  if (!engine_) return;
  deps_.capture->setTargetBitrateBitsPerSecond(
      kind == QStringLiteral("video") ? kVideoCallAudioBitrate : kVoiceCallAudioBitrate);
  // The output queues its changes on the main thread and drops them once it
  // is gone, and the engine never outlives the graph.
  engine_->setOnConfigurationChange([this] { handleConfigurationChange(); });
  if (std::optional<std::string> e = engine_->start()) {
    deps_.log(QStringLiteral("Failed to start shared audio engine: ") + QString::fromStdString(*e));
    return;
  }
  ensure(QStringLiteral("post-start forced rebuild"), true);
  deps_.log(QStringLiteral("Shared engine started: isRunning=") + flag(engine_->isRunning()) +
            QStringLiteral(", playerNode.isPlaying=") +
            flag(playerAttached_ && engine_->playerIsPlaying()));
}

bool CallAudioGraph::ensure(const QString& reason, bool force) {
  media::DuplexAudioEngine* engine = engine_.get();
  if (!engine || !playerAttached_) return false;
  const double now = deps_.mediaSeconds();
  if (!force) {
    if (engine->isRunning() && engine->playerIsPlaying() && playbackFormat_) return false;
    if (now - lastRebuildTime_ < kMinRebuildInterval) return false;
  }
  if (!engine->isRunning()) {
    if (std::optional<std::string> e = engine->start()) {
      deps_.log(QStringLiteral("[AudioPipeline] FAILED to start engine (reason=") + reason +
                QStringLiteral("): ") + QString::fromStdString(*e));
      // A failed try counts for the spacing too: a device that cannot open
      // is tried again at most every 0.35 s, not for every decoded frame.
      lastRebuildTime_ = now;
      return false;
    }
    deps_.log(QStringLiteral("[AudioPipeline] engine started (reason=") + reason +
              QStringLiteral(")"));
  }
  playbackFormat_ = media::AudioFormat{media::DuplexAudioEngine::kSampleRate, 1};
  if (!engine->playerIsPlaying()) {
    engine->playPlayer();
    deps_.log(QStringLiteral("[AudioPipeline] playerNode started (reason=") + reason +
              QStringLiteral(")"));
  }
  deps_.received->backlog()->reset();
  publishPlayer();
  lastRebuildTime_ = now;
  deps_.log(QStringLiteral("[AudioPipeline] graph rebuilt (reason=") + reason +
            QStringLiteral(") format=") + QString::number(playbackFormat_->sampleRate, 'f', 1) +
            QStringLiteral("Hz/") + QString::number(playbackFormat_->channels) +
            QStringLiteral("ch isRunning=") + flag(engine->isRunning()) +
            QStringLiteral(" isPlaying=") + flag(engine->playerIsPlaying()));
  return true;
}

void CallAudioGraph::handleConfigurationChange() {
  if (!engine_) return;
  deps_.log(QStringLiteral("[AudioPipeline] AVAudioEngineConfigurationChange received (likely "
                           "voice-processing graph reconfiguration), engine.isRunning=") +
            flag(engine_->isRunning()));
  deps_.capture->reinstallTap();
  ensure(QStringLiteral("AVAudioEngineConfigurationChange"), true);
  deps_.log(QStringLiteral(
                "[AudioPipeline] AVAudioEngineConfigurationChange handled, engine.isRunning=") +
            flag(engine_ && engine_->isRunning()));
}

void CallAudioGraph::setSpeakerMuted(bool muted) {
  if (engine_ && playerAttached_) engine_->setPlayerVolume(muted ? 0.0f : 1.0f);
}

void CallAudioGraph::publishPlayer() {
  media::DuplexAudioEngine* engine = playerAttached_ ? engine_.get() : nullptr;
  deps_.received->setPlayer(engine, playerAttached_ && playbackFormat_.has_value(),
                            engine && engine->isRunning());
}

}  // namespace kandro::calls
