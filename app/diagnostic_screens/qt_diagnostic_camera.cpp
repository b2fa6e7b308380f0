#include "app/diagnostic_screens/qt_diagnostic_camera.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace kandro::diagnostics {
namespace {

std::optional<QCameraDevice> deviceFor(CameraPosition position) {
  const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
  const auto wanted =
      position == CameraPosition::front ? QCameraDevice::FrontFace : QCameraDevice::BackFace;
  for (const auto& d : inputs) {
    if (d.position() == wanted) return d;
  }
  std::optional<QCameraDevice> front;
  for (const auto& d : inputs) {
    if (d.position() == QCameraDevice::FrontFace) front = d;
  }
  if (!front && !QMediaDevices::defaultVideoInput().isNull()) {
    front = QMediaDevices::defaultVideoInput();
  }
  if (position == CameraPosition::front) return front;
  for (const auto& d : inputs) {
    if (!front || d.id() != front->id()) return d;
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> QtDiagnosticCameraSession::makeInput(const CameraDeviceRef& ref) {
  pending_.reset();
  for (const auto& d : QMediaDevices::videoInputs()) {
    if (d.id() != ref.id) continue;
    auto camera = std::make_unique<QCamera>(d);
    if (camera->error() != QCamera::NoError) return camera->errorString();
    pending_ = std::move(camera);
    return std::nullopt;
  }
  return QStringLiteral("the camera is no longer connected");
}

void QtDiagnosticCameraSession::addInput() {
  if (!pending_) return;
  const bool wasActive = camera_ && camera_->isActive();
  session_.setCamera(pending_.get());
  camera_ = std::move(pending_);
  if (wasActive) camera_->start();
}

void QtDiagnosticCameraSession::removeInputs() {
  if (camera_) camera_->stop();
  session_.setCamera(nullptr);
  camera_.reset();
}

void QtDiagnosticCameraSession::start() {
  if (camera_) camera_->start();
}

void QtDiagnosticCameraSession::stop() {
  if (camera_) camera_->stop();
}

bool QtDiagnosticCameraSession::isRunning() const { return camera_ && camera_->isActive(); }

void QtDiagnosticCameraSession::setVideoOutput(QObject* output) { session_.setVideoOutput(output); }

std::optional<CameraDeviceRef> QtDiagnosticCameraSystem::camera(CameraPosition position) const {
  const auto device = deviceFor(position);
  if (!device) return std::nullopt;
  return CameraDeviceRef{device->id(), device->description()};
}

std::unique_ptr<DiagnosticCameraSession> QtDiagnosticCameraSystem::makeSession() {
  return std::make_unique<QtDiagnosticCameraSession>();
}

}  // namespace kandro::diagnostics
