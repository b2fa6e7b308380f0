// `DiagnosticCameraPreview`: the camera half of the diagnostics screen.
//
// Shows a live picture from one camera at a time: builds a capture session
// for the chosen position, starts, stops and switches it, and publishes
// whether it runs, the position and the last error line. Nothing is recorded
// or sent. The call camera is a different component; this one shares nothing
// with it.
//
// The session work is queued on the main thread (Qt's camera calls do not
// block), so `start()` returns before the session runs and `isRunning`
// follows once the queued step has started it.
//
// Thread safety: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

namespace kandro::diagnostics {

enum class CameraPosition { unspecified = 0, back = 1, front = 2 };
enum class CameraAccess { notDetermined = 0, restricted = 1, denied = 2, authorised = 3 };

struct CameraDeviceRef {
  QByteArray id;
  QString description;
};

// One capture session with at most one camera input.
class DiagnosticCameraSession {
 public:
  virtual ~DiagnosticCameraSession() = default;
  // Makes the input for `camera` (not yet added); the error's description
  // when it cannot be made.
  virtual std::optional<QString> makeInput(const CameraDeviceRef& camera) = 0;
  virtual bool canAddInput() const = 0;
  virtual void addInput() = 0;
  virtual void removeInputs() = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  // Where the picture goes (a QML VideoOutput, or null).
  virtual void setVideoOutput(QObject* output) = 0;
};

// The cameras of the system and their sessions.
class DiagnosticCameraSystem {
 public:
  virtual ~DiagnosticCameraSystem() = default;
  virtual CameraAccess access() const = 0;
  // The camera used for a position, or nothing.
  virtual std::optional<CameraDeviceRef> camera(CameraPosition position) const = 0;
  virtual std::unique_ptr<DiagnosticCameraSession> makeSession() = 0;
};

class DiagnosticCameraPreview : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
  Q_PROPERTY(QString previewError READ previewErrorText NOTIFY previewErrorChanged)
  Q_PROPERTY(int position READ positionValue NOTIFY positionChanged)
  Q_PROPERTY(qint64 sessionGeneration READ sessionGeneration NOTIFY sessionGenerationChanged)
  Q_PROPERTY(QString cameraReadout READ cameraReadout NOTIFY positionChanged)

 public:
  explicit DiagnosticCameraPreview(std::unique_ptr<DiagnosticCameraSystem> system,
                                   QObject* parent = nullptr);
  ~DiagnosticCameraPreview() override;

  // A preview over Qt Multimedia's cameras; the app's start makes the one
  // the diagnostic screens share.
  static std::unique_ptr<DiagnosticCameraPreview> overQtMultimedia();

  // True when a session runs or is being started.
  Q_INVOKABLE bool start();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void tearDown();
  Q_INVOKABLE void switchCamera();
  // The view that shows the picture; the current and every later session
  // draws into it.
  Q_INVOKABLE void attachVideoOutput(QObject* output);

  bool isRunning() const { return isRunning_; }
  const std::optional<QString>& previewError() const { return previewError_; }
  QString previewErrorText() const { return previewError_.value_or(QString()); }
  CameraPosition position() const { return position_; }
  int positionValue() const { return static_cast<int>(position_); }
  qint64 sessionGeneration() const { return sessionGeneration_; }
  bool hasSession() const { return session_ != nullptr; }
  // "Front camera · rotation 0°" for the chosen position's camera; empty
  // when there is none.
  QString cameraReadout() const;

  static QString positionName(CameraPosition position);

 signals:
  void isRunningChanged();
  void previewErrorChanged();
  void positionChanged();
  void sessionGenerationChanged();

 private:
  bool configureSession(CameraPosition position);
  // Queued: stops a running session; with `drop` also lets it go.
  void stopSession(bool drop);
  void setRunning(bool running);
  void setPreviewError(std::optional<QString> error);
  void setPosition(CameraPosition position);
  void bumpGeneration();

  std::unique_ptr<DiagnosticCameraSystem> system_;
  bool isRunning_ = false;
  std::optional<QString> previewError_;
  CameraPosition position_ = CameraPosition::front;
  std::unique_ptr<DiagnosticCameraSession> session_;
  qint64 sessionGeneration_ = 0;
  QPointer<QObject> videoOutput_;
};

}  // namespace kandro::diagnostics
