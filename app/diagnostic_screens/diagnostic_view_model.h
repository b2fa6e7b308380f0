// The diagnostics screen's state: the microphone test's recorder and player,
// the shared camera test, the encoding mode, the permission line and the
// derived texts and colours of the microphone card.
//
// Thread safety: main thread only.
#pragma once

#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/diagnostic_screens/diagnostic_audio_player.h"
#include "app/diagnostic_screens/diagnostic_audio_recorder.h"
#include "app/diagnostic_screens/diagnostic_camera_preview.h"

namespace kandro::app {
class LaunchPromptPlatform;
class LaunchPrompts;
}  // namespace kandro::app

namespace kandro::diagnostics {

class DiagnosticViewModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(kandro::diagnostics::DiagnosticAudioRecorder* recorder READ recorder CONSTANT)
  Q_PROPERTY(kandro::diagnostics::DiagnosticAudioPlayer* player READ player CONSTANT)
  // The app's camera preview (`DiagnosticServices.camera`); set by the screen.
  Q_PROPERTY(kandro::diagnostics::DiagnosticCameraPreview* camera READ camera WRITE setCamera NOTIFY
                 cameraChanged REQUIRED)
  // 0: raw PCM, 1: Opus.
  Q_PROPERTY(int encodingMode READ encodingMode WRITE setEncodingMode NOTIFY stateChanged)
  Q_PROPERTY(bool hasRecording READ hasRecording NOTIFY stateChanged)
  Q_PROPERTY(QString microphoneStatusText READ microphoneStatusText NOTIFY stateChanged)
  // "red", "blue", "orange" or "primary".
  Q_PROPERTY(QString microphoneStatusColor READ microphoneStatusColor NOTIFY stateChanged)
  Q_PROPERTY(QString permissionLine READ permissionLine NOTIFY permissionsChanged)

 public:
  struct Deps {
    DiagnosticAudioRecorder::Deps recorder = DiagnosticAudioRecorder::appDefaults();
    DiagnosticAudioPlayer::OutputFactory output = DiagnosticAudioPlayer::appDefaultOutput();
    // Null: one of the model's own over Qt Multimedia.
    DiagnosticCameraPreview* camera = nullptr;
    app::LaunchPromptPlatform* platform = nullptr;  // the desktop's when null
  };

  explicit DiagnosticViewModel(QObject* parent = nullptr);
  DiagnosticViewModel(Deps deps, QObject* parent);
  ~DiagnosticViewModel() override;

  DiagnosticAudioRecorder* recorder() { return &recorder_; }
  DiagnosticAudioPlayer* player() { return &player_; }
  DiagnosticCameraPreview* camera();
  void setCamera(DiagnosticCameraPreview* camera);
  DiagnosticAudioRecorder& audioRecorder() { return recorder_; }
  DiagnosticAudioPlayer& audioPlayer() { return player_; }

  int encodingMode() const { return static_cast<int>(mode_); }
  void setEncodingMode(int mode);
  bool hasRecording() const;
  QString microphoneStatusText() const;
  QString microphoneStatusColor() const;
  QString permissionLine() const;
  const QStringList& missingPermissions() const { return missing_; }

  // The screen came on screen / went away.
  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
  Q_INVOKABLE void record();
  Q_INVOKABLE void stopRecording();
  Q_INVOKABLE void play();
  Q_INVOKABLE void stopPlayback();
  Q_INVOKABLE void requestAllPermissions();
  Q_INVOKABLE void openSettings();

 signals:
  void stateChanged();
  void permissionsChanged();
  void cameraChanged();

 private:
  void refreshPermissions();

  DiagnosticAudioRecorder recorder_;
  DiagnosticAudioPlayer player_;
  DiagnosticCameraPreview* camera_;
  std::unique_ptr<DiagnosticCameraPreview> ownCamera_;
  std::unique_ptr<app::LaunchPromptPlatform> ownPlatform_;
  std::unique_ptr<app::LaunchPrompts> prompts_;
  DiagnosticAudioRecorder::Mode mode_ = DiagnosticAudioRecorder::Mode::rawPCM;
  QStringList missing_;
};

}  // namespace kandro::diagnostics
