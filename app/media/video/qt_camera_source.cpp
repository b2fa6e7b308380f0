#include "app/media/video/qt_camera_source.h"

#include <time.h>

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaObject>

#include "app/media/video/video_frame_convert.h"

namespace kandro::media {
namespace {

int64_t monotonicMicros() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

CameraDevice toCameraDevice(const QCameraDevice& d) {
  CameraDevice out;
  out.uniqueID = d.id().toStdString();
  for (const QCameraFormat& f : d.videoFormats()) {
    CameraFormat c{f.resolution().width(), f.resolution().height(), {}};
    if (f.maxFrameRate() > 0) c.maxFrameRates.push_back(f.maxFrameRate());
    out.formats.push_back(std::move(c));
  }
  return out;
}

std::optional<QCameraDevice> findDevice(const std::string& id) {
  for (const QCameraDevice& d : QMediaDevices::videoInputs()) {
    if (d.id().toStdString() == id) return d;
  }
  return std::nullopt;
}

}  // namespace

QtCameraSource::QtCameraSource() {
  thread_.setObjectName("org.kandro.videocapture.camera");
  thread_.start();
  context_ = new QObject;
  context_->moveToThread(&thread_);
  onCameraThread([this] {
    session_ = new QMediaCaptureSession(context_);
    sink_ = new QVideoSink(context_);
    session_->setVideoSink(sink_);
    QObject::connect(
        sink_, &QVideoSink::videoFrameChanged, context_,
        [this](const QVideoFrame& f) { deliver(f); }, Qt::DirectConnection);
  });
}

QtCameraSource::~QtCameraSource() {
  onCameraThread([this] {
    delete context_;  // the session, the sink and the camera with it
    context_ = nullptr;
  });
  thread_.quit();
  thread_.wait();
}

void QtCameraSource::onCameraThread(const std::function<void()>& work) const {
  if (QThread::currentThread() == &thread_) {
    work();
    return;
  }
  QMetaObject::invokeMethod(context_, work, Qt::BlockingQueuedConnection);
}

bool QtCameraSource::attach(const CameraDevice& device) {
  bool ok = false;
  onCameraThread([&] {
    const auto d = findDevice(device.uniqueID);
    if (!d) return;
    delete camera_;
    camera_ = new QCamera(*d, context_);
    session_->setCamera(camera_);
    ok = camera_->error() == QCamera::NoError;
  });
  return ok;
}

void QtCameraSource::detach() {
  onCameraThread([this] {
    if (!camera_) return;
    session_->setCamera(nullptr);
    delete camera_;
    camera_ = nullptr;
  });
}

std::optional<std::string> QtCameraSource::setActiveFormat(const CameraFormat& format,
                                                           int32_t fps) {
  std::optional<std::string> failure;
  onCameraThread([&] {
    if (!camera_) {
      failure = "no camera attached";
      return;
    }
    for (const QCameraFormat& f : camera_->cameraDevice().videoFormats()) {
      if (f.resolution() == QSize(format.width, format.height) && f.maxFrameRate() >= fps) {
        camera_->setCameraFormat(f);
        return;
      }
    }
    failure = "the camera offers no such format";
  });
  return failure;
}

void QtCameraSource::setFrameSink(FrameSink sink) { frameSink_.set(std::move(sink)); }

bool QtCameraSource::hasFrameSink() const { return !frameSink_.empty(); }

void QtCameraSource::startRunning() {
  onCameraThread([this] {
    if (camera_) camera_->start();
  });
}

void QtCameraSource::stopRunning() {
  onCameraThread([this] {
    if (camera_) camera_->stop();
  });
}

bool QtCameraSource::isRunning() const {
  bool active = false;
  onCameraThread([&] { active = camera_ && camera_->isActive(); });
  return active;
}

void QtCameraSource::setPreviewSink(QVideoSink* sink) {
  std::lock_guard lk(mu_);
  preview_ = sink;
}

void QtCameraSource::deliver(const QVideoFrame& frame) {
  QPointer<QVideoSink> preview;
  {
    std::lock_guard lk(mu_);
    preview = preview_;
  }
  if (!preview.isNull()) {
    // The sink lives on the main thread, which may delete it while this
    // frame is on its way: it is looked at only there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [preview, frame] {
          if (preview) preview->setVideoFrame(frame);
        },
        Qt::QueuedConnection);
  }
  frameSink_.deliver([&frame]() -> std::optional<CapturedFrame> {
    // The 4:2:0 layouts go on as they came: their one conversion happens at
    // the size the frame is used at.
    if (auto picture = cameraPictureOf(frame)) {
      return CapturedFrame{std::move(picture), monotonicMicros()};
    }
    auto image = i420FromVideoFrame(frame);
    if (!image) return std::nullopt;
    return CapturedFrame{std::make_shared<I420Frame>(std::move(*image)), monotonicMicros()};
  });
}

std::vector<CameraDevice> QtCameraSource::devices() {
  std::vector<CameraDevice> out;
  for (const QCameraDevice& d : QMediaDevices::videoInputs()) out.push_back(toCameraDevice(d));
  return out;
}

std::optional<CameraDevice> QtCameraSource::preferredCamera(const QByteArray& storedID) {
  if (!storedID.isEmpty()) {
    if (auto d = findDevice(storedID.toStdString())) return toCameraDevice(*d);
  }
  const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
  if (fallback.isNull()) return std::nullopt;
  return toCameraDevice(fallback);
}

}  // namespace kandro::media
