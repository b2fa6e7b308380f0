#include "app/media/audio/duplex_audio_engine.h"

#include <algorithm>

namespace kandro::media {

namespace {
constexpr size_t kChunk = EchoCanceller::kFrameSamples;
}

DuplexAudioEngine::DuplexAudioEngine(
    std::unique_ptr<AudioInput> microphone, std::unique_ptr<AudioOutput> speaker,
    std::function<std::unique_ptr<EchoCanceller>()> makeEchoCanceller, size_t primeSamples)
    : microphone_(std::move(microphone)),
      speaker_(std::move(speaker)),
      makeEchoCanceller_(std::move(makeEchoCanceller)),
      ring_(primeSamples) {}

DuplexAudioEngine::~DuplexAudioEngine() {
  microphone_->removeTap();
  speaker_->stop();
  ring_.clear();
}

std::optional<std::string> DuplexAudioEngine::enableVoiceProcessing(Side side) {
  if (!echoCanceller_ && makeEchoCanceller_) echoCanceller_ = makeEchoCanceller_();
  if (!echoCanceller_) return std::string("echo cancellation is not available");
  (side == Side::input ? inputProcessing_ : outputProcessing_) = true;
  cancelling_.store(inputProcessing_ && outputProcessing_);
  return std::nullopt;
}

std::optional<std::string> DuplexAudioEngine::start() {
  if (speaker_->isRunning()) return std::nullopt;
  speaker_->setSourceHolds([this] { return playing_.load() ? ring_.readySamples() : 0; });
  return speaker_->start([this](float* out, size_t frames) { pull(out, frames); });
}

void DuplexAudioEngine::stop() { speaker_->stop(); }

bool DuplexAudioEngine::isRunning() const { return speaker_->isRunning(); }

void DuplexAudioEngine::playPlayer() { playing_.store(true); }

void DuplexAudioEngine::stopPlayer() {
  playing_.store(false);
  ring_.clear();
}

void DuplexAudioEngine::schedule(std::vector<float> samples, PlaybackRing::Consumed consumed) {
  ring_.schedule(std::move(samples), std::move(consumed));
}

void DuplexAudioEngine::setOnConfigurationChange(std::function<void()> changed) {
  speaker_->setOnConfigurationChange(std::move(changed));
}

void DuplexAudioEngine::pull(float* out, size_t frames) {
  if (playing_.load()) {
    ring_.read(out, frames);
    const float volume = volume_.load();
    if (volume != 1.0f) std::for_each(out, out + frames, [volume](float& s) { s *= volume; });
  } else {
    std::fill(out, out + frames, 0.0f);
  }
  if (!cancelling_.load()) {
    farEnd_.clear();
    return;
  }
  farEnd_.insert(farEnd_.end(), out, out + frames);
  size_t at = 0;
  for (; at + kChunk <= farEnd_.size(); at += kChunk) {
    echoCanceller_->analyzeFarEnd(std::span<const float>(farEnd_.data() + at, kChunk));
  }
  farEnd_.erase(farEnd_.begin(), farEnd_.begin() + static_cast<std::ptrdiff_t>(at));
}

void DuplexAudioEngine::captured(const AudioBufferView& view) {
  if (view.data == nullptr || view.frames == 0) return;
  const bool direct = view.format.sampleRate == kSampleRate && view.format.channels == 1;
  if (direct) {
    nearEnd_.insert(nearEnd_.end(), view.data, view.data + view.frames);
  } else {
    if (!resampler_ || !(resampler_->inputFormat() == view.format)) {
      resampler_ = CaptureResampler::create(view.format);
      if (!resampler_) return;
    }
    // Converted straight from the device's buffer onto the waiting samples.
    if (!resampler_->appendConverted(view, nearEnd_)) return;
  }
  // The canceller takes whole 10 ms frames, cleaned where they wait; the rest
  // waits for the next tap.
  const size_t whole = nearEnd_.size() / kChunk * kChunk;
  if (whole == 0) return;
  if (cancelling_.load()) {
    for (size_t at = 0; at < whole; at += kChunk) {
      echoCanceller_->processNearEnd(std::span<float>(nearEnd_.data() + at, kChunk));
    }
  }
  {
    std::lock_guard<std::mutex> g(tapLock_);
    if (tap_) tap_(AudioBufferView{{kSampleRate, 1}, nearEnd_.data(), whole});
  }
  nearEnd_.erase(nearEnd_.begin(), nearEnd_.begin() + static_cast<std::ptrdiff_t>(whole));
}

void DuplexAudioEngine::ProcessedInput::installTap(size_t bufferFrames, Tap tap) {
  engine_.microphone_->removeTap();
  {
    std::lock_guard<std::mutex> g(engine_.tapLock_);
    engine_.tap_ = std::move(tap);
  }
  engine_.nearEnd_.clear();
  engine_.microphone_->installTap(bufferFrames,
                                  [this](const AudioBufferView& view) { engine_.captured(view); });
}

void DuplexAudioEngine::ProcessedInput::removeTap() {
  engine_.microphone_->removeTap();
  std::lock_guard<std::mutex> g(engine_.tapLock_);
  engine_.tap_ = nullptr;
}

bool DuplexAudioEngine::ProcessedInput::isRunning() const {
  return engine_.microphone_->isRunning();
}

bool DuplexAudioEngine::ProcessedInput::voiceProcessingInputMuted() const {
  return engine_.microphone_->voiceProcessingInputMuted();
}

std::optional<std::string> DuplexAudioEngine::ProcessedInput::startError() const {
  return engine_.microphone_->startError();
}

}  // namespace kandro::media
