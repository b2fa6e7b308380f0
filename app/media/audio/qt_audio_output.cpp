#include "app/media/audio/qt_audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include <QAudioSink>
#include <QByteArray>
#include <QIODevice>
#include <QThread>
#include <QTimer>

#include "app/media/audio/qt_pulse_teardown.h"
#include "app/media/audio/real_time_priority.h"
#include "app/media/audio/refill_amount.h"

namespace kandro::media {

// The sink and its refill timer: made, run and let go on the output's own
// thread.
class QtAudioOutput::Device final : public QObject {
 public:
  Device(const QAudioDevice& device, const QAudioFormat& format, Pull pull, Holds holds,
         std::atomic<bool>& playing)
      : device_(device),
        format_(format),
        pull_(std::move(pull)),
        holds_(std::move(holds)),
        playing_(playing) {}

  // The reason when the sink does not start.
  std::optional<std::string> open() {
    (void)askForRealTimePriority();
    sink_ = std::make_unique<QAudioSink>(device_, format_);
    sink_->setBufferSize(format_.bytesForDuration(kBufferMicroseconds));
    io_ = sink_->start();
    if (io_ == nullptr || !notePlaying()) {
      close();
      return std::string("the audio output could not be opened");
    }
    // The writes reach the sound server, and its requests for more come
    // back, on Qt's own PulseAudio client loop thread; on a busy machine it
    // waited for a processor while the ticks here came on time, and the
    // device ran dry all the same. Qt's other audio backends have no thread
    // of that name.
    (void)askForRealTimePriorityOfThreadsNamed("threaded-ml");
    refill_ = std::make_unique<QTimer>();
    refill_->setTimerType(Qt::PreciseTimer);
    refill_->setInterval(kRefillMilliseconds);
    QObject::connect(refill_.get(), &QTimer::timeout, this, [this] { refill(); });
    refill();
    refill_->start();
    return std::nullopt;
  }

  // No pull runs after it returns.
  void close() {
    refill_.reset();
    io_ = nullptr;
    if (sink_) sink_->stop();
    // Qt's PulseAudio sink runs this thread's pending events as it goes:
    // here there are none but the refill's, which went with the timer.
    sink_.reset();
    playing_.store(false);
  }

 private:
  bool notePlaying() {
    // A device that ran dry for a moment still plays what comes next.
    const bool playing =
        sink_->state() != QAudio::StoppedState &&
        (sink_->error() == QAudio::NoError || sink_->error() == QAudio::UnderrunError);
    playing_.store(playing);
    return playing;
  }

  void refill() {
    if (!sink_ || io_ == nullptr || !notePlaying()) return;
    const int frameBytes = format_.bytesPerFrame();
    if (frameBytes <= 0) return;
    RefillLevels levels;
    levels.freeFrames =
        static_cast<size_t>(std::max<qsizetype>(sink_->bytesFree(), 0) / frameBytes);
    levels.bufferFrames =
        static_cast<size_t>(std::max<qsizetype>(sink_->bufferSize(), 0) / frameBytes);
    levels.lowFrames = static_cast<size_t>(format_.framesForDuration(kLowMicroseconds));
    if (holds_ && levels.freeFrames > 0) levels.sourceHolds = holds_();
    const size_t frames = refillFrames(levels);
    if (frames == 0) return;
    block_.resize(frames);
    pull_(block_.data(), frames);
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

  const QAudioDevice device_;
  const QAudioFormat format_;
  const Pull pull_;
  const Holds holds_;
  std::atomic<bool>& playing_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* io_ = nullptr;  // the sink's, while it runs
  std::unique_ptr<QTimer> refill_;
  std::vector<float> block_;
  QByteArray bytes_;
};

QtAudioOutput::QtAudioOutput(const QAudioDevice& device, QObject* parent)
    : QObject(parent), device_(device.isNull() ? QMediaDevices::defaultAudioOutput() : device) {
  guardQtPulseTeardown();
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
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName(QStringLiteral("kandro-speaker"));
  thread_->start();
  running_ = new Device(device_, format_, std::move(pull), holds_, playing_);
  running_->moveToThread(thread_.get());
  std::optional<std::string> failure;
  QMetaObject::invokeMethod(
      running_, [this, &failure] { failure = running_->open(); }, Qt::BlockingQueuedConnection);
  if (failure) stop();
  return failure;
}

void QtAudioOutput::stop() {
  if (!thread_) return;
  Device* device = std::exchange(running_, nullptr);
  QMetaObject::invokeMethod(
      device, [device] { device->close(); }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  // Nothing of it is left on the ended thread but the object itself.
  delete device;
  thread_.reset();
}

bool QtAudioOutput::isRunning() const { return thread_ != nullptr && playing_.load(); }

void QtAudioOutput::setOnConfigurationChange(std::function<void()> changed) {
  changed_ = std::move(changed);
}

void QtAudioOutput::setSourceHolds(Holds holds) { holds_ = std::move(holds); }

}  // namespace kandro::media
