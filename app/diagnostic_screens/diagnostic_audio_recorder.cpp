#include "app/diagnostic_screens/diagnostic_audio_recorder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QCoreApplication>
#include <QPointer>

#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/qt_audio_input.h"

namespace kandro::diagnostics {

DiagnosticAudioRecorder::Deps DiagnosticAudioRecorder::appDefaults() {
  Deps d;
  d.makeInput = [] { return std::make_unique<media::QtAudioInput>(); };
  return d;
}

DiagnosticAudioRecorder::DiagnosticAudioRecorder(Deps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  if (deps_.permission == nullptr) deps_.permission = &granted_;
  opusEncoder_ = media::OpusEncoder::create(48000, 1);
  if (!opusEncoder_) opusEncoder_ = media::OpusEncoder::create(48000, 1);
  timer_.setInterval(100);
  connect(&timer_, &QTimer::timeout, this, &DiagnosticAudioRecorder::durationTick);
}

DiagnosticAudioRecorder::~DiagnosticAudioRecorder() {
  // The input must not call a tap that points at a recorder that is gone.
  if (input_) input_->removeTap();
}

void DiagnosticAudioRecorder::setStatusMessage(std::optional<QString> message) {
  statusMessage_ = std::move(message);
  emit statusMessageChanged();
}

bool DiagnosticAudioRecorder::startRecording(Mode mode) {
  if (isRecording_) return false;
  switch (deps_.permission->current()) {
    case media::RecordPermission::denied:
      setStatusMessage(QStringLiteral(
          "Microphone access denied — go to Settings → Kandro → Microphone and enable it"));
      return false;
    case media::RecordPermission::undetermined: {
      setStatusMessage(QStringLiteral("Requesting microphone access…"));
      QPointer<DiagnosticAudioRecorder> self(this);
      deps_.permission->request([self, mode](bool granted) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, mode, granted] {
              if (self && granted) self->startRecording(mode);
            },
            Qt::QueuedConnection);
      });
      return true;
    }
    case media::RecordPermission::granted:
      break;
    default:
      setStatusMessage(QStringLiteral("Unknown microphone permission state — assuming granted"));
      break;
  }

  if (input_) input_->removeTap();
  input_ = deps_.makeInput();
  inputFormat_ = input_->inputFormat();
  // Without a microphone there is no format to convert from: say so.
  if (const auto error = input_->startError()) {
    setStatusMessage("Failed to start audio engine: " + QString::fromStdString(*error));
    return false;
  }
  converter_ = media::CaptureResampler::create(*inputFormat_);
  if (!converter_) {
    setStatusMessage(QStringLiteral("Failed to create audio converter"));
    return false;
  }
  QPointer<DiagnosticAudioRecorder> self(this);
  input_->installTap(kTapBufferFrames, [self, mode](const media::AudioBufferView& view) {
    if (!self) return;
    auto copy = media::copyPCMBuffer(view);
    if (copy) {
      QMetaObject::invokeMethod(
          self.data(),
          [self, mode, buffer = std::move(*copy)] {
            if (self) self->processCapturedBuffer(buffer, mode);
          },
          Qt::QueuedConnection);
    } else {
      const QString text = QStringLiteral("copyBuffer failed — format=%1 Hz, %2 ch frameLength=%3")
                               .arg(view.format.sampleRate)
                               .arg(view.format.channels)
                               .arg(static_cast<qulonglong>(view.frames));
      QMetaObject::invokeMethod(
          self.data(),
          [self, text] {
            if (self) self->setStatusMessage(text);
          },
          Qt::QueuedConnection);
    }
  });
  if (const auto error = input_->startError()) {
    setStatusMessage("Failed to start audio engine: " + QString::fromStdString(*error));
    return false;
  }

  isRecording_ = true;
  liveLevels_.clear();
  pcmSamples_.clear();
  opusPayloads_.clear();
  pcmAccumulator_.clear();
  recordingDuration_ = 0;
  timer_.start();
  emit isRecordingChanged();
  emit liveLevelsChanged();
  emit pcmSamplesChanged();
  emit opusPayloadsChanged();
  emit recordingDurationChanged();
  return true;
}

void DiagnosticAudioRecorder::stopRecording() {
  if (!isRecording_) return;
  isRecording_ = false;
  timer_.stop();
  if (input_) input_->removeTap();
  input_.reset();
  converter_.reset();
  emit isRecordingChanged();
  setStatusMessage(resultSummary());
}

void DiagnosticAudioRecorder::durationTick() {
  recordingDuration_ += 0.1;
  emit recordingDurationChanged();
}

void DiagnosticAudioRecorder::processCapturedBuffer(const media::AudioBuffer& buffer, Mode mode) {
  if (!isRecording_) return;  // arrived after a stop
  std::vector<int16_t> samples = convertBuffer(buffer);
  if (samples.empty()) return;
  liveLevels_.append(level(samples));
  if (liveLevels_.size() > kMaxLevels) liveLevels_.remove(0, liveLevels_.size() - kMaxLevels);
  emit liveLevelsChanged();
  if (mode == Mode::rawPCM) {
    pcmSamples_.insert(pcmSamples_.end(), samples.begin(), samples.end());
    emit pcmSamplesChanged();
    return;
  }
  pcmAccumulator_.insert(pcmAccumulator_.end(), samples.begin(), samples.end());
  encodeFrames();
}

void DiagnosticAudioRecorder::encodeFrames() {
  const std::size_t before = opusPayloads_.size();
  std::size_t used = 0;
  while (pcmAccumulator_.size() - used >= kFrameSamples) {
    const int16_t* frame = pcmAccumulator_.data() + used;
    used += kFrameSamples;
    int n = 0;
    std::vector<uint8_t> packet(kPacketBytes, 0);
    if (opusEncoder_ && opusEncoder_->handle() != nullptr) {
      n = opus_encode(opusEncoder_->handle(), frame, static_cast<int>(kFrameSamples), packet.data(),
                      static_cast<opus_int32>(kPacketBytes));
    }
    if (n >= 1) {
      packet.resize(std::min<std::size_t>(static_cast<std::size_t>(n), kPacketBytes));
      opusPayloads_.push_back(std::move(packet));
    } else {
      std::printf("[Diagnostics] Opus encode failed for frame of %zu samples\n", kFrameSamples);
      std::fflush(stdout);
    }
  }
  pcmAccumulator_.erase(pcmAccumulator_.begin(),
                        pcmAccumulator_.begin() + static_cast<std::ptrdiff_t>(used));
  if (opusPayloads_.size() != before) emit opusPayloadsChanged();
}

std::vector<int16_t> DiagnosticAudioRecorder::convertBuffer(const media::AudioBuffer& buffer) {
  if (!converter_ || !buffer.hasData) return {};
  if (inputFormat_ && inputFormat_->sampleRate == 48000.0 && inputFormat_->channels == 1) {
    return int16Samples(buffer.samples.data(), buffer.frames());
  }
  const auto converted = converter_->convert(buffer);
  if (!converted) return {};
  return int16Samples(converted->data(), converted->size());
}

std::vector<int16_t> DiagnosticAudioRecorder::int16Samples(const float* samples,
                                                           std::size_t count) {
  std::vector<int16_t> out(count);
  std::transform(samples, samples + count, out.begin(), media::pcm16FromFloat);
  return out;
}

float DiagnosticAudioRecorder::level(const std::vector<int16_t>& samples) {
  if (samples.empty()) return 0;
  float sum = 0;
  for (const int16_t s : samples) {
    const float x = static_cast<float>(s) / 32768.0f;
    sum += x * x;
  }
  const float rms = std::sqrt(sum / static_cast<float>(samples.size()));
  return std::min(rms * 4.0f, 1.0f);
}

QString DiagnosticAudioRecorder::resultSummary() const {
  if (opusPayloads_.empty()) {
    return QStringLiteral("Recorded %1 raw PCM samples (%2 frames)")
        .arg(pcmSamples_.size())
        .arg(static_cast<double>(pcmSamples_.size()) / 960.0, 0, 'f', 1);
  }
  std::size_t bytes = 0;
  for (const auto& p : opusPayloads_) bytes += p.size();
  return QStringLiteral("Encoded %1 Opus frames (%2 bytes)").arg(opusPayloads_.size()).arg(bytes);
}

}  // namespace kandro::diagnostics
