#include "app/media/view/clip_player.h"

#include <atomic>
#include <chrono>

#include <QQmlEngine>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include "app/media/view/clip_frames_loader.h"
#include "app/media/view/clip_presenter.h"

namespace kandro::media {

// Lives on the player's thread: loads the clip, then ticks its presenter.
class ClipPlayerWorker : public QObject {
  Q_OBJECT

 public:
  ClipPlayerWorker(QPointer<ClipPlayer> player, std::shared_ptr<std::atomic_bool> lowPower,
                   ClipFrameCache& cache)
      : player_(std::move(player)), lowPower_(std::move(lowPower)), cache_(cache) {}

 public slots:
  void load(const QString& path, bool always) {
    auto frames = loadClipFrames(path, cache_);
    if (!frames || stopped_) return;
    presenter_ = std::make_unique<ClipPresenter>(
        [player = player_](const QImage& picture) {
          QMetaObject::invokeMethod(
              player.data(),
              [player, picture] {
                if (player) player->show(picture);
              },
              Qt::QueuedConnection);
        },
        [lowPower = lowPower_] { return lowPower->load(); });
    if (!presenter_->start(std::move(frames), always, nowUs())) {
      presenter_.reset();
      return;
    }
    timer_ = new QTimer(this);
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { presenter_->tick(nowUs()); });
    timer_->start(10);
    presenter_->tick(nowUs());
  }
  void setActive(bool active) {
    if (presenter_) presenter_->loop().setActive(active);
  }
  void powerChanged() {
    if (presenter_) presenter_->loop().powerChanged();
  }
  void stop() {
    stopped_ = true;
    if (timer_) timer_->stop();
    if (presenter_) presenter_->loop().stop();
    presenter_.reset();
  }

 private:
  static std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  QPointer<ClipPlayer> player_;
  std::shared_ptr<std::atomic_bool> lowPower_;
  ClipFrameCache& cache_;
  std::unique_ptr<ClipPresenter> presenter_;
  QTimer* timer_ = nullptr;
  bool stopped_ = false;
};

ClipPlayer::ClipPlayer(QObject* parent) : QObject(parent) {
  thread_.setObjectName(QStringLiteral("org.kandro.clip.loop"));
}

ClipPlayer::~ClipPlayer() {
  if (worker_) {
    QMetaObject::invokeMethod(worker_, &ClipPlayerWorker::stop, Qt::BlockingQueuedConnection);
  }
  thread_.quit();
  thread_.wait();
}

void ClipPlayer::setPath(const QString& path) {
  if (path == path_) return;
  path_ = path;
  emit pathChanged();
}

void ClipPlayer::setAlways(bool v) {
  if (v == always_) return;
  always_ = v;
  emit alwaysChanged();
}

void ClipPlayer::setActive(bool v) {
  if (v == active_) return;
  active_ = v;
  emit activeChanged();
  if (worker_) {
    QMetaObject::invokeMethod(worker_, [w = worker_, v] { w->setActive(v); });
  }
}

void ClipPlayer::setLowPower(bool v) {
  if (v == lowPower_) return;
  lowPower_ = v;
  emit lowPowerChanged();
  if (lowPowerShared_) lowPowerShared_->store(v);
  if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->powerChanged(); });
}

void ClipPlayer::setVideoSink(QVideoSink* sink) {
  if (sink == sink_) return;
  sink_ = sink;
  emit videoSinkChanged();
}

void ClipPlayer::setFrameCache(ClipFrameCache* cache) {
  if (cache_ == cache) return;
  cache_ = cache;
  emit frameCacheChanged();
}

void ClipPlayer::componentComplete() { start(); }

void ClipPlayer::start() {
  if (started_ || path_.isEmpty()) return;
  started_ = true;
  lowPowerShared_ = std::make_shared<std::atomic_bool>(lowPower_);
  worker_ = new ClipPlayerWorker(QPointer<ClipPlayer>(this), lowPowerShared_,
                                 cache_ ? *cache_ : ownCache_);
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
  QMetaObject::invokeMethod(
      worker_, [w = worker_, path = path_, always = always_] { w->load(path, always); });
}

void ClipPlayer::show(const QImage& picture) {
  ++framesShown_;
  emit frameShown();
  if (!sink_) return;
  const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
  QVideoFrame frame(QVideoFrameFormat(rgba.size(), QVideoFrameFormat::Format_RGBA8888));
  if (!frame.map(QVideoFrame::WriteOnly)) return;
  const int rowBytes = std::min<int>(frame.bytesPerLine(0), rgba.bytesPerLine());
  for (int y = 0; y < rgba.height(); ++y) {
    memcpy(frame.bits(0) + y * frame.bytesPerLine(0), rgba.constScanLine(y),
           static_cast<std::size_t>(rowBytes));
  }
  frame.unmap();
  sink_->setVideoFrame(frame);
}

}  // namespace kandro::media

#include "clip_player.moc"
