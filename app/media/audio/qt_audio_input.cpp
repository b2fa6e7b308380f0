#include "app/media/audio/qt_audio_input.h"

#include <QAudioSource>

#include "app/media/audio/qt_audio_release.h"
#include "app/media/audio/qt_pulse_teardown.h"
#include "app/media/audio/system_default_audio.h"

namespace kandro::media {

QtAudioInput::QtAudioInput(const QAudioDevice& device, QObject* parent)
    : QObject(parent), device_(device.isNull() ? systemDefaultAudioInput() : device) {
  guardQtPulseTeardown();
  format_ = device_.preferredFormat();
  // Float when the device offers it; otherwise its 16-bit form, converted.
  QAudioFormat wanted = format_;
  wanted.setSampleFormat(QAudioFormat::Float);
  if (device_.isFormatSupported(wanted)) {
    format_ = wanted;
  } else {
    format_.setSampleFormat(QAudioFormat::Int16);
  }
}

QtAudioInput::~QtAudioInput() { removeTap(); }

AudioFormat QtAudioInput::inputFormat() const {
  return {static_cast<double>(format_.sampleRate()), format_.channelCount()};
}

void QtAudioInput::installTap(size_t bufferFrames, Tap tap) {
  removeTap();
  tap_ = std::move(tap);
  source_ = std::make_unique<QAudioSource>(device_, format_);
  source_->setBufferSize(static_cast<qsizetype>(bufferFrames) * format_.bytesPerFrame());
  io_ = source_->start();
  if (io_ != nullptr) connect(io_, &QIODevice::readyRead, this, &QtAudioInput::readAvailable);
}

void QtAudioInput::removeTap() {
  if (source_) {
    if (io_ != nullptr) disconnect(io_, nullptr, this, nullptr);
    source_->stop();
    releaseFromEventLoop(source_.release());
  }
  io_ = nullptr;
  tap_ = nullptr;
}

std::optional<std::string> QtAudioInput::startError() const {
  if (device_.isNull()) return std::string("no audio input device");
  if (!source_) return std::nullopt;
  switch (source_->error()) {
    case QAudio::NoError:
      return std::nullopt;
    case QAudio::OpenError:
      return std::string("the audio input could not be opened");
    case QAudio::IOError:
      return std::string("the audio input failed while reading");
    case QAudio::UnderrunError:
      return std::nullopt;
    case QAudio::FatalError:
      return std::string("the audio input is not available");
  }
  return std::nullopt;
}

bool QtAudioInput::isRunning() const { return source_ && source_->state() == QAudio::ActiveState; }

void QtAudioInput::readAvailable() {
  if (io_ == nullptr || !tap_) return;
  const QByteArray bytes = io_->readAll();
  const int frameBytes = format_.bytesPerFrame();
  if (frameBytes <= 0) return;
  const qsizetype frames = bytes.size() / frameBytes;
  if (frames == 0) return;
  const auto count = static_cast<size_t>(frames * format_.channelCount());
  samples_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    samples_[i] = format_.normalizedSampleValue(bytes.constData() + i * format_.bytesPerSample());
  }
  tap_(AudioBufferView{inputFormat(), samples_.data(), static_cast<size_t>(frames)});
}

}  // namespace kandro::media
