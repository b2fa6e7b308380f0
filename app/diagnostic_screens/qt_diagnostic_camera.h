// The camera test over Qt Multimedia: QMediaDevices for the cameras, a
// QMediaCaptureSession with one QCamera per session.
//
// A desktop camera seldom says which way it faces. The front camera is the
// one that says so, else the system's default camera; the back camera is the
// one that says so, else the first other camera.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include <QCamera>
#include <QMediaCaptureSession>

#include "app/diagnostic_screens/diagnostic_camera_preview.h"

namespace kandro::diagnostics {

class QtDiagnosticCameraSession final : public DiagnosticCameraSession {
 public:
  std::optional<QString> makeInput(const CameraDeviceRef& camera) override;
  bool canAddInput() const override { return pending_ != nullptr; }
  void addInput() override;
  void removeInputs() override;
  void start() override;
  void stop() override;
  bool isRunning() const override;
  void setVideoOutput(QObject* output) override;

 private:
  QMediaCaptureSession session_;
  std::unique_ptr<QCamera> pending_;
  std::unique_ptr<QCamera> camera_;
};

class QtDiagnosticCameraSystem final : public DiagnosticCameraSystem {
 public:
  CameraAccess access() const override { return CameraAccess::authorised; }
  std::optional<CameraDeviceRef> camera(CameraPosition position) const override;
  std::unique_ptr<DiagnosticCameraSession> makeSession() override;
};

}  // namespace kandro::diagnostics
