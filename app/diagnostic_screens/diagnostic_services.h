// `DiagnosticServices`: what the diagnostics screens take from the app, as
// `DiagnosticServices` in QML: the camera preview of the camera test and the
// activity log of the log screen. The screens' models take them as required
// properties; one is made for each engine by whoever builds it
// (app::giveServices, app/client/qml_services.h).
//
// Thread safety: main thread only, like the engine.
#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include "app/chat/activity_log.h"
#include "app/diagnostic_screens/diagnostic_camera_preview.h"

class QJSEngine;
class QQmlEngine;

namespace kandro::diagnostics {

class DiagnosticServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(kandro::diagnostics::DiagnosticCameraPreview* camera READ camera CONSTANT)
  Q_PROPERTY(kandro::chat::ActivityLog* activityLog READ activityLog CONSTANT)

 public:
  // Both must outlive the engine these are given to.
  DiagnosticServices(DiagnosticCameraPreview& camera, chat::ActivityLog& activityLog)
      : camera_(camera), activityLog_(activityLog) {}

  // The ones `engine` was given.
  static DiagnosticServices* create(QQmlEngine* engine, QJSEngine*);

  DiagnosticCameraPreview* camera() const { return &camera_; }
  chat::ActivityLog* activityLog() const { return &activityLog_; }

 private:
  DiagnosticCameraPreview& camera_;
  chat::ActivityLog& activityLog_;
};

}  // namespace kandro::diagnostics
