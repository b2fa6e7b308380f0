#include "app/diagnostic_screens/qt_diagnostic_audio_output.h"

#include <algorithm>
#include <cstring>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace kandro::diagnostics {

void ScheduledPcmDevice::schedule(std::vector<float> samples, std::function<void()> consumed) {
  std::lock_guard lock(mu_);
  queue_.push_back({std::move(samples), 0, std::move(consumed)});
}

void ScheduledPcmDevice::discard() {
  std::lock_guard lock(mu_);
  queue_.clear();
}

qint64 ScheduledPcmDevice::bytesAvailable() const {
  // Silence follows the scheduled buffers, so there is always something to read.
  return std::numeric_limits<qint32>::max() + QIODevice::bytesAvailable();
}

qint64 ScheduledPcmDevice::readData(char* data, qint64 maxSize) {
  const auto wanted = static_cast<std::size_t>(maxSize) / sizeof(float);
  std::size_t filled = 0;
  std::vector<std::function<void()>> finished;
  {
    std::lock_guard lock(mu_);
    while (filled < wanted && !queue_.empty()) {
      auto& head = queue_.front();
      const std::size_t n = std::min(wanted - filled, head.samples.size() - head.readSamples);
      std::memcpy(data + filled * sizeof(float), head.samples.data() + head.readSamples,
                  n * sizeof(float));
      filled += n;
      head.readSamples += n;
      if (head.readSamples == head.samples.size()) {
        finished.push_back(std::move(head.consumed));
        queue_.pop_front();
      }
    }
  }
  std::memset(data + filled * sizeof(float), 0, (wanted - filled) * sizeof(float));
  for (auto& done : finished) {
    if (done) done();
  }
  return static_cast<qint64>(wanted * sizeof(float));
}

QtDiagnosticAudioOutput::QtDiagnosticAudioOutput() = default;

QtDiagnosticAudioOutput::~QtDiagnosticAudioOutput() { stop(); }

std::optional<std::string> QtDiagnosticAudioOutput::start() {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return std::string("no audio output device");
  QAudioFormat format;
  format.setSampleRate(48000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Float);
  if (!device.isFormatSupported(format)) {
    return std::string("the audio output does not take 48 kHz mono float samples");
  }
  device_.open(QIODevice::ReadOnly);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->start(&device_);
  if (sink_->error() != QAudio::NoError && sink_->error() != QAudio::UnderrunError) {
    sink_.reset();
    device_.close();
    return std::string("the audio output could not be opened");
  }
  return std::nullopt;
}

void QtDiagnosticAudioOutput::stop() {
  if (sink_) sink_->stop();
  sink_.reset();
  device_.discard();
  device_.close();
}

void QtDiagnosticAudioOutput::schedule(std::vector<float> samples, std::function<void()> consumed) {
  device_.schedule(std::move(samples), std::move(consumed));
}

void QtDiagnosticAudioOutput::discardScheduled() { device_.discard(); }

}  // namespace kandro::diagnostics
