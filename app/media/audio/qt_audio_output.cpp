#include "app/media/audio/qt_audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAudioSink>

#include "app/media/audio/qt_audio_release.h"
#include "app/media/audio/refill_amount.h"

namespace kandro::media {

QtAudioOutput::QtAudioOutput(const QAudioDevice& device, QObject* parent)
    : QObject(parent), device_(device.isNull() ? QMediaDevices::defaultAudioOutput() : device) {
  format_.setSampleRate(48000);
  format_.setChannelCount(1);
  format_.setSampleFormat(QAudioFormat::Float);
  if (!device_.isFormatSupported(format_)) format_.setSampleFormat(QAudioFormat::Int16);
  refill_.setTimerType(Qt::PreciseTimer);
  refill_.setInterval(kRefillMilliseconds);
  connect(&refill_, &QTimer::timeout, this, &QtAudioOutput::refill);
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
  sink_ = std::make_unique<QAudioSink>(device_, format_);
  sink_->setBufferSize(format_.bytesForDuration(kBufferMicroseconds));
  io_ = sink_->start();
  if (io_ == nullptr || !isRunning()) {
    io_ = nullptr;
    releaseFromEventLoop(sink_.release());
    return std::string("the audio output could not be opened");
  }
  pull_ = std::move(pull);
  refill();
  refill_.start();
  return std::nullopt;
}

void QtAudioOutput::stop() {
  refill_.stop();
  if (!sink_) return;
  io_ = nullptr;
  sink_->stop();
  releaseFromEventLoop(sink_.release());
  pull_ = nullptr;
}

bool QtAudioOutput::isRunning() const {
  if (!sink_ || sink_->state() == QAudio::StoppedState) return false;
  // A device that ran dry for a moment still plays what comes next.
  return sink_->error() == QAudio::NoError || sink_->error() == QAudio::UnderrunError;
}

void QtAudioOutput::setOnConfigurationChange(std::function<void()> changed) {
  changed_ = std::move(changed);
}

void QtAudioOutput::setSourceHolds(Holds holds) { holds_ = std::move(holds); }

void QtAudioOutput::refill() {
  if (!sink_ || io_ == nullptr || !pull_) return;
  const int frameBytes = format_.bytesPerFrame();
  if (frameBytes <= 0) return;
  RefillLevels levels;
  levels.freeFrames = static_cast<size_t>(std::max<qsizetype>(sink_->bytesFree(), 0) / frameBytes);
  levels.bufferFrames =
      static_cast<size_t>(std::max<qsizetype>(sink_->bufferSize(), 0) / frameBytes);
  levels.lowFrames = static_cast<size_t>(format_.framesForDuration(kLowMicroseconds));
  if (holds_ && levels.freeFrames > 0) levels.sourceHolds = holds_();
  const size_t frames = refillFrames(levels);
  if (frames == 0) return;
  block_.resize(frames);
  pull_(block_.data(), frames);
  if (io_ == nullptr) return;  // the pull stopped the output
  bytes_.resize(static_cast<qsizetype>(frames) * frameBytes);
  if (format_.sampleFormat() == QAudioFormat::Float) {
    std::memcpy(bytes_.data(), block_.data(), frames * sizeof(float));
  } else {
    auto* out = reinterpret_cast<int16_t*>(bytes_.data());
    for (size_t i = 0; i < frames; ++i) {
      out[i] = static_cast<int16_t>(std::lround(std::clamp(block_[i], -1.0f, 1.0f) * 32767.0f));
    }
  }
  io_->write(bytes_);
}

}  // namespace kandro::media
