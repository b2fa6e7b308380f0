// QtCameraSource: the VideoSource over Qt Multimedia (QCamera in a
// QMediaCaptureSession feeding a QVideoSink). Frames are stamped with the
// monotonic clock; 4:2:0 frames go on unconverted, as pictures written at
// the size they are used at (cameraPictureOf), the other layouts converted
// to I420. Each frame also goes, unconverted, to an optional preview sink
// (the self-view).
//
// Thread safety: the Qt objects live on the source's own thread; the
// VideoSource members may be called from any other thread and wait for that
// thread. The frame sink is called on Qt's frame thread.
#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVideoSink>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/media/video/frame_sink_slot.h"
#include "app/media/video/video_source.h"

class QCamera;
class QMediaCaptureSession;

namespace kandro::media {

class QtCameraSource final : public VideoSource {
 public:
  QtCameraSource();
  ~QtCameraSource() override;

  bool attach(const CameraDevice& device) override;
  void detach() override;
  std::optional<std::string> setActiveFormat(const CameraFormat& format, int32_t fps) override;
  void setFrameSink(FrameSink sink) override;
  bool hasFrameSink() const override;
  void startRunning() override;
  void stopRunning() override;
  bool isRunning() const override;

  // Where the self-view's frames go; none stops them.
  void setPreviewSink(QVideoSink* sink);

  // The video inputs Qt lists.
  static std::vector<CameraDevice> devices();
  // The device whose id is `storedID` when it is listed, else the system's
  // default video input, else none.
  static std::optional<CameraDevice> preferredCamera(const QByteArray& storedID);

 private:
  void onCameraThread(const std::function<void()>& work) const;
  void deliver(const QVideoFrame& frame);

  QThread thread_;
  QObject* context_ = nullptr;  // lives on thread_
  // Created, used and destroyed on thread_.
  QMediaCaptureSession* session_ = nullptr;
  QCamera* camera_ = nullptr;
  QVideoSink* sink_ = nullptr;

  FrameSinkSlot frameSink_;
  mutable std::mutex mu_;
  QPointer<QVideoSink> preview_;  // guarded by mu_
};

}  // namespace kandro::media
