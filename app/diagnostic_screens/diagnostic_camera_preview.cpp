#include "app/diagnostic_screens/diagnostic_camera_preview.h"

#include <QMetaObject>

#include "app/diagnostic_screens/qt_diagnostic_camera.h"

namespace kandro::diagnostics {

DiagnosticCameraPreview::DiagnosticCameraPreview(std::unique_ptr<DiagnosticCameraSystem> system,
                                                 QObject* parent)
    : QObject(parent), system_(std::move(system)) {}

DiagnosticCameraPreview::~DiagnosticCameraPreview() = default;

std::unique_ptr<DiagnosticCameraPreview> DiagnosticCameraPreview::overQtMultimedia() {
  return std::make_unique<DiagnosticCameraPreview>(std::make_unique<QtDiagnosticCameraSystem>());
}

QString DiagnosticCameraPreview::positionName(CameraPosition position) {
  return position == CameraPosition::front ? QStringLiteral("front") : QStringLiteral("back");
}

void DiagnosticCameraPreview::setRunning(bool running) {
  isRunning_ = running;
  emit isRunningChanged();
}

void DiagnosticCameraPreview::setPreviewError(std::optional<QString> error) {
  previewError_ = std::move(error);
  emit previewErrorChanged();
}

void DiagnosticCameraPreview::setPosition(CameraPosition position) {
  position_ = position;
  emit positionChanged();
}

void DiagnosticCameraPreview::bumpGeneration() {
  ++sessionGeneration_;
  emit sessionGenerationChanged();
}

bool DiagnosticCameraPreview::start() {
  const CameraAccess access = system_->access();
  if (access == CameraAccess::restricted || access == CameraAccess::denied) {
    setPreviewError(
        QStringLiteral("Camera access denied — go to Settings → Kandro → Camera and enable it"));
    return false;
  }
  if (isRunning_ && session_ && session_->isRunning()) return true;
  if (!configureSession(position_)) {
    setRunning(false);
    return false;
  }
  QPointer<DiagnosticCameraPreview> self(this);
  QMetaObject::invokeMethod(
      this,
      [self] {
        if (!self) return;
        if (self->session_) self->session_->start();
        self->setRunning(self->session_ && self->session_->isRunning());
        self->setPreviewError(std::nullopt);
      },
      Qt::QueuedConnection);
  return true;
}

bool DiagnosticCameraPreview::configureSession(CameraPosition position) {
  const auto camera = system_->camera(position);
  if (!camera) {
    setPreviewError("No camera device available for position " + positionName(position));
    return false;
  }
  if (session_ && session_->isRunning()) session_->stop();
  auto session = system_->makeSession();
  if (const auto error = session->makeInput(*camera)) {
    setPreviewError("Cannot create camera input: " + *error);
    return false;
  }
  if (!session->canAddInput()) {
    setPreviewError(QStringLiteral("Cannot add camera input"));
    return false;
  }
  session->addInput();
  if (session_) session_->setVideoOutput(nullptr);
  session->setVideoOutput(videoOutput_.data());
  session_ = std::move(session);
  setPosition(position);
  bumpGeneration();
  return true;
}

void DiagnosticCameraPreview::stop() { stopSession(/*drop=*/false); }

void DiagnosticCameraPreview::tearDown() { stopSession(/*drop=*/true); }

void DiagnosticCameraPreview::stopSession(bool drop) {
  QPointer<DiagnosticCameraPreview> self(this);
  QMetaObject::invokeMethod(
      this,
      [self, drop] {
        if (!self) return;
        if (self->session_ && self->session_->isRunning()) self->session_->stop();
        self->setRunning(false);
        if (!drop) return;
        if (self->session_) self->session_->setVideoOutput(nullptr);
        self->session_.reset();
        self->bumpGeneration();
      },
      Qt::QueuedConnection);
}

void DiagnosticCameraPreview::switchCamera() {
  const CameraPosition target =
      position_ == CameraPosition::front ? CameraPosition::back : CameraPosition::front;
  const auto camera = system_->camera(target);
  if (!camera) {
    setPreviewError("No camera available for " + positionName(target));
    return;
  }
  if (!session_) {
    setPosition(target);
    return;
  }
  QPointer<DiagnosticCameraPreview> self(this);
  DiagnosticCameraSession* session = session_.get();
  QMetaObject::invokeMethod(
      this,
      [self, session, target, camera = *camera] {
        // The session asked for may have been replaced or torn down meanwhile.
        if (!self || self->session_.get() != session) return;
        if (const auto error = session->makeInput(camera)) {
          self->setPreviewError("Camera switch failed: " + *error);
          return;
        }
        session->removeInputs();
        if (!session->canAddInput()) {
          self->setPreviewError("Cannot switch to " + positionName(target) + " camera");
          return;
        }
        session->addInput();
        if (!session->isRunning()) session->start();
        const bool running = session->isRunning();
        self->setPosition(target);
        self->setPreviewError(std::nullopt);
        self->setRunning(running);
      },
      Qt::QueuedConnection);
}

void DiagnosticCameraPreview::attachVideoOutput(QObject* output) {
  videoOutput_ = output;
  if (session_) session_->setVideoOutput(output);
}

QString DiagnosticCameraPreview::cameraReadout() const {
  if (!system_->camera(position_)) return {};
  // Desktop cameras deliver their picture upright: the horizon needs no turn.
  const int rotation = 0;
  return QString(position_ == CameraPosition::front ? "Front" : "Back") +
         QStringLiteral(" camera · rotation %1°").arg(rotation);
}

}  // namespace kandro::diagnostics
