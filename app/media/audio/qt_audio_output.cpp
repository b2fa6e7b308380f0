#include "app/media/audio/qt_audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAudioSink>

#include "app/media/audio/qt_audio_release.h"

namespace kandro::media {

QtAudioOutput::QtAudioOutput(const QAudioDevice& device, QObject* parent)
    : QIODevice(parent), device_(device.isNull() ? QMediaDevices::defaultAudioOutput() : device) {
  format_.setSampleRate(48000);
  format_.setChannelCount(1);
  format_.setSampleFormat(QAudioFormat::Float);
  if (!device_.isFormatSupported(format_)) format_.setSampleFormat(QAudioFormat::Int16);
  const auto changed = [this] {
    if (changed_) changed_();
  };
  connect(&devices_, &QMediaDevices::audioOutputsChanged, this, changed);
  connect(&devices_, &QMediaDevices::audioInputsChanged, this, changed);
}

QtAudioOutput::~QtAudioOutput() { stop(); }

std::optional<std::string> QtAudioOutput::start(Pull pull) {
  if (device_.isNull()) return std::string("no audio output device");
  stop();
  pull_ = std::move(pull);
  open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device_, format_);
  // 40 ms in the device: short enough for a call, long enough not to starve.
  sink_->setBufferSize(format_.bytesForDuration(40000));
  sink_->start(this);
  if (sink_->error() != QAudio::NoError || sink_->state() == QAudio::StoppedState) {
    releaseFromEventLoop(sink_.release());
    close();
    return std::string("the audio output could not be opened");
  }
  return std::nullopt;
}

void QtAudioOutput::stop() {
  if (!sink_) return;
  sink_->stop();
  releaseFromEventLoop(sink_.release());
  close();
  pull_ = nullptr;
}

bool QtAudioOutput::isRunning() const {
  return sink_ && sink_->error() == QAudio::NoError && sink_->state() != QAudio::StoppedState;
}

void QtAudioOutput::setOnConfigurationChange(std::function<void()> changed) {
  changed_ = std::move(changed);
}

qint64 QtAudioOutput::bytesAvailable() const {
  // A live source: always as much as the sink asks for.
  return format_.bytesForDuration(40000) + QIODevice::bytesAvailable();
}

qint64 QtAudioOutput::readData(char* data, qint64 maxlen) {
  const int frameBytes = format_.bytesPerFrame();
  if (!pull_ || frameBytes <= 0) return 0;
  const auto frames = static_cast<size_t>(maxlen / frameBytes);
  if (frames == 0) return 0;
  block_.resize(frames);
  pull_(block_.data(), frames);
  if (format_.sampleFormat() == QAudioFormat::Float) {
    std::memcpy(data, block_.data(), frames * sizeof(float));
  } else {
    auto* out = reinterpret_cast<int16_t*>(data);
    for (size_t i = 0; i < frames; ++i) {
      out[i] = static_cast<int16_t>(std::lround(std::clamp(block_[i], -1.0f, 1.0f) * 32767.0f));
    }
  }
  return static_cast<qint64>(frames) * frameBytes;
}

}  // namespace kandro::media
