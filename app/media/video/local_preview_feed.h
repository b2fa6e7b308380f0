// The self-view. LocalPreviewFeed shows the call's camera frames (straight
// from the capture source, before encoding) in the QVideoSink of a
// VideoOutput (LocalPreviewView.qml) and keeps the camera the preview follows.
// A desktop camera has no rotation sensor: the preview stays upright (angle
// 0.0); an angle applied later is taken when it is a multiple of 90 degrees
// (the VideoOutput's orientation) and reported otherwise.
//
// Thread safety: a QObject of the main thread.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVideoSink>

namespace kandro::media {

class QtCameraSource;

// A capture source as QML passes it around.
class CameraSessionHandle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the call's media")

 public:
  explicit CameraSessionHandle(QtCameraSource* source, QObject* parent = nullptr)
      : QObject(parent), source_(source) {}
  QtCameraSource* source() const { return source_; }

 private:
  QtCameraSource* source_;
};

class LocalPreviewFeed : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
  Q_PROPERTY(QString cameraID READ cameraID WRITE setCameraID NOTIFY cameraIDChanged)
  Q_PROPERTY(int orientation READ orientation NOTIFY orientationChanged)
  Q_PROPERTY(kandro::media::CameraSessionHandle* session READ session WRITE setSession NOTIFY
                 sessionChanged)

 public:
  explicit LocalPreviewFeed(QObject* parent = nullptr);
  ~LocalPreviewFeed() override;

  QVideoSink* videoSink() const { return sink_; }
  void setVideoSink(QVideoSink* sink);
  QString cameraID() const { return cameraID_; }
  // An empty id leaves the camera as it is; a new one follows that camera.
  void setCameraID(const QString& id);
  int orientation() const { return orientation_; }

  // The capture source whose frames are shown (the call's session); the
  // preview follows a new one, the same one again changes nothing.
  CameraSessionHandle* session() const { return session_; }
  void setSession(CameraSessionHandle* session);
  Q_INVOKABLE void applyPreviewAngle(double degrees);

 signals:
  void videoSinkChanged();
  void cameraIDChanged();
  void orientationChanged();
  void sessionChanged();
  void log(const QString& line);

 private:
  QPointer<QVideoSink> sink_;
  QPointer<CameraSessionHandle> session_;
  QtCameraSource* source_ = nullptr;
  QString cameraID_;
  int orientation_ = 0;
};

}  // namespace kandro::media
