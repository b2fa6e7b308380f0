#include "app/diagnostic_screens/diagnostic_audio_player.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <QPointer>

#include "app/diagnostic_screens/qt_diagnostic_audio_output.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::diagnostics {

DiagnosticAudioPlayer::OutputFactory DiagnosticAudioPlayer::appDefaultOutput() {
  return [] { return std::make_unique<QtDiagnosticAudioOutput>(); };
}

DiagnosticAudioPlayer::DiagnosticAudioPlayer(OutputFactory makeOutput, QObject* parent)
    : QObject(parent), makeOutput_(std::move(makeOutput)) {}

DiagnosticAudioPlayer::~DiagnosticAudioPlayer() { teardown(); }

void DiagnosticAudioPlayer::setPlaying(bool playing) {
  isPlaying_ = playing;
  emit isPlayingChanged();
}

void DiagnosticAudioPlayer::setPlaybackStatus(std::optional<QString> status) {
  playbackStatus_ = std::move(status);
  emit playbackStatusChanged();
}

bool DiagnosticAudioPlayer::prepareEngine() {
  if (output_) return true;
  auto output = makeOutput_();
  if (const auto error = output->start()) {
    // Not kept: the next preparation tries again instead of reporting a
    // player without an output as ready.
    setPlaybackStatus("Failed to start audio engine: " + QString::fromStdString(*error));
    return false;
  }
  output_ = std::move(output);
  return true;
}

void DiagnosticAudioPlayer::teardown() {
  if (output_) output_->stop();
  output_.reset();
}

void DiagnosticAudioPlayer::playRawPCM(const std::vector<int16_t>& samples) {
  if (samples.empty()) return;
  const std::size_t n =
      std::min<std::size_t>(samples.size(), std::numeric_limits<std::uint32_t>::max());
  setPlaying(true);
  setPlaybackStatus(QStringLiteral("Playing Raw PCM (%1 samples)").arg(n));
  if (!output_) {
    // Nothing can be scheduled without an output.
    setPlaying(false);
    setPlaybackStatus(QStringLiteral("ERROR: audio output is not available"));
    return;
  }
  std::vector<float> buffer(n);
  for (std::size_t i = 0; i < n; ++i) {
    buffer[i] = std::clamp(static_cast<float>(samples[i]) * (1.0f / 32768.0f), -1.0f, 1.0f);
  }
  const std::int64_t token = ++playback_;
  QPointer<DiagnosticAudioPlayer> self(this);
  output_->schedule(std::move(buffer), [self, token] {
    QMetaObject::invokeMethod(
        self.data(),
        [self, token] {
          if (self) self->playbackFinished(token);
        },
        Qt::QueuedConnection);
  });
}

void DiagnosticAudioPlayer::playbackFinished(std::int64_t token) {
  if (playback_ != token) return;
  setPlaying(false);
  setPlaybackStatus(QStringLiteral("Playback finished"));
}

void DiagnosticAudioPlayer::playOpus(const std::vector<std::vector<uint8_t>>& packets) {
  if (packets.empty()) return;
  setPlaying(true);
  setPlaybackStatus(QStringLiteral("Decoding %1 Opus frames…").arg(packets.size()));
  auto decoder = media::OpusDecoder::create(48000, 1);
  if (!decoder) {
    setPlaying(false);
    setPlaybackStatus(QStringLiteral("ERROR: Opus decoder failed to initialize"));
    return;
  }
  constexpr int kFrameSize = 960;
  std::vector<int16_t> samples;
  std::vector<opus_int16> frame(kFrameSize);
  std::size_t failures = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const auto& packet = packets[i];
    // libopus judges the packet: a frame the encoder squeezed into fewer than
    // five bytes (silence) is still a valid one.
    const int n = packet.empty() ? -1
                                 : opus_decode(decoder->handle(), packet.data(),
                                               static_cast<opus_int32>(packet.size()), frame.data(),
                                               kFrameSize, 0);
    if (n < 1) {
      ++failures;
      std::printf("[Diagnostics] Failed to decode Opus frame %zu\n", i);
      std::fflush(stdout);
      continue;
    }
    samples.insert(samples.end(), frame.begin(), frame.begin() + n);
  }
  if (failures > 0 && samples.empty()) {
    setPlaying(false);
    setPlaybackStatus(QStringLiteral("ERROR: All %1 frames failed to decode").arg(failures));
    return;
  }
  setPlaybackStatus(QStringLiteral("Decoded %1 samples, playing back…").arg(samples.size()));
  playRawPCM(samples);
}

void DiagnosticAudioPlayer::stopPlayback() {
  if (!isPlaying_) return;
  ++playback_;
  if (output_) output_->discardScheduled();
  setPlaying(false);
  setPlaybackStatus(QStringLiteral("Playback cancelled by user"));
}

}  // namespace kandro::diagnostics
