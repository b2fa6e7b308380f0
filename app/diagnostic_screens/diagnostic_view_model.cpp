#include "app/diagnostic_screens/diagnostic_view_model.h"

#include <QPointer>
#include <QQmlEngine>

#include "app/client/launch_prompts.h"

namespace kandro::diagnostics {

using Mode = DiagnosticAudioRecorder::Mode;

DiagnosticViewModel::DiagnosticViewModel(QObject* parent) : DiagnosticViewModel(Deps(), parent) {}

DiagnosticViewModel::DiagnosticViewModel(Deps deps, QObject* parent)
    : QObject(parent),
      recorder_(std::move(deps.recorder)),
      player_(std::move(deps.output)),
      camera_(deps.camera) {
  app::LaunchPromptPlatform* platform = deps.platform;
  if (!platform) {
    ownPlatform_ = std::make_unique<app::DesktopLaunchPlatform>();
    platform = ownPlatform_.get();
  }
  prompts_ = std::make_unique<app::LaunchPrompts>(*platform, [](bool) {});
  for (auto signal :
       {&DiagnosticAudioRecorder::isRecordingChanged,
        &DiagnosticAudioRecorder::recordingDurationChanged,
        &DiagnosticAudioRecorder::pcmSamplesChanged, &DiagnosticAudioRecorder::opusPayloadsChanged,
        &DiagnosticAudioRecorder::statusMessageChanged}) {
    connect(&recorder_, signal, this, &DiagnosticViewModel::stateChanged);
  }
  connect(&player_, &DiagnosticAudioPlayer::isPlayingChanged, this,
          &DiagnosticViewModel::stateChanged);
}

DiagnosticViewModel::~DiagnosticViewModel() = default;

void DiagnosticViewModel::setCamera(DiagnosticCameraPreview* camera) {
  if (camera_ == camera) return;
  camera_ = camera;
  emit cameraChanged();
}

DiagnosticCameraPreview* DiagnosticViewModel::camera() {
  if (camera_ == nullptr) {
    ownCamera_ = DiagnosticCameraPreview::overQtMultimedia();
    camera_ = ownCamera_.get();
  }
  return camera_;
}

void DiagnosticViewModel::setEncodingMode(int mode) {
  const Mode m = mode == 1 ? Mode::opus : Mode::rawPCM;
  if (m == mode_) return;
  mode_ = m;
  emit stateChanged();
}

bool DiagnosticViewModel::hasRecording() const {
  return mode_ == Mode::opus ? !recorder_.opusPayloads().empty() : !recorder_.pcmSamples().empty();
}

QString DiagnosticViewModel::microphoneStatusText() const {
  if (recorder_.isRecording()) {
    return QStringLiteral("Recording... %1s").arg(recorder_.recordingDuration(), 0, 'f', 1);
  }
  if (player_.isPlaying()) {
    return mode_ == Mode::opus ? QStringLiteral("Decoding Opus → Playing…")
                               : QStringLiteral("Playing back Raw PCM…");
  }
  return mode_ == Mode::opus ? QStringLiteral("Record → speak 3–5s → Decode+Play (full pipeline)")
                             : QStringLiteral("Record → speak 3–5s → Play to hear yourself");
}

QString DiagnosticViewModel::microphoneStatusColor() const {
  if (recorder_.isRecording()) return QStringLiteral("red");
  if (player_.isPlaying()) return QStringLiteral("blue");
  if (const auto& message = recorder_.statusMessage()) {
    if (message->startsWith(QLatin1String("ERROR"))) return QStringLiteral("red");
    if (message->startsWith(QLatin1String("Microphone access denied"))) {
      return QStringLiteral("orange");
    }
  }
  return QStringLiteral("primary");
}

QString DiagnosticViewModel::permissionLine() const {
  if (missing_.isEmpty())
    return QStringLiteral("Microphone, camera and notifications are allowed.");
  return "Not allowed: " + missing_.join(", ");
}

void DiagnosticViewModel::appear() {
  player_.prepareEngine();
  refreshPermissions();
}

void DiagnosticViewModel::disappear() {
  player_.teardown();
  camera()->tearDown();
}

void DiagnosticViewModel::record() {
  recorder_.clearStatusMessage();
  recorder_.startRecording(mode_);
}

void DiagnosticViewModel::stopRecording() {
  recorder_.stopRecording();
  if (player_.isPlaying()) {
    player_.setPlaying(false);
    player_.setPlaybackStatus(QStringLiteral("Playback cancelled"));
  }
}

void DiagnosticViewModel::play() {
  if (recorder_.isRecording()) recorder_.stopRecording();
  if (mode_ == Mode::opus) {
    player_.playOpus(recorder_.opusPayloads());
  } else {
    player_.playRawPCM(recorder_.pcmSamples());
  }
}

void DiagnosticViewModel::stopPlayback() { player_.stopPlayback(); }

void DiagnosticViewModel::requestAllPermissions() {
  QPointer<DiagnosticViewModel> self(this);
  prompts_->requestAllPermissions([self] {
    if (self) self->refreshPermissions();
  });
}

void DiagnosticViewModel::openSettings() {
  // The desktop has no privacy pane for the app's permissions to open.
}

void DiagnosticViewModel::refreshPermissions() {
  QPointer<DiagnosticViewModel> self(this);
  prompts_->missingPermissions([self](QStringList missing) {
    if (!self) return;
    self->missing_ = std::move(missing);
    emit self->permissionsChanged();
  });
}

}  // namespace kandro::diagnostics
