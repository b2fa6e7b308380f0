// The app's call devices: the system's default microphone and speaker
// (call_audio_devices.h) in one engine with the WebRTC echo canceller, the Qt
// camera, and the SDK's quality steps.
#include <QAudioDevice>
#include <QByteArray>
#include <QCameraDevice>
#include <QMediaDevices>

#include "app/calls/call_media_devices.h"
#include "app/calls/kandro_call_client.h"
#include "app/media/audio/call_audio_devices.h"
#include "app/media/audio/system_default_audio.h"
#include "app/media/video/qt_camera_source.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/settings/media_devices.h"

namespace kandro::calls {
namespace {

class QtCallMediaDevices final : public CallMediaDevices {
 public:
  explicit QtCallMediaDevices(media::PulseConnector& pulse) : pulse_(pulse) {}

  std::unique_ptr<media::DuplexAudioEngine> makeAudioEngine() override {
    media::CallAudioDevices devices = media::makeCallAudioDevices(pulse_);
    return std::make_unique<media::DuplexAudioEngine>(
        std::move(devices.microphone), std::move(devices.speaker), &media::makeWebRtcEchoCanceller);
  }
  media::VideoSource* camera() override { return &camera_; }
  const media::VideoQualityTable* qualityTable() override { return &table_; }
  // The camera chosen on the settings page while it is connected, else the
  // system's default camera.
  std::optional<media::CameraDevice> preferredCamera() override {
    const QString chosen = app::openUserSettings()->value(app::stored::kCameraId.key).toString();
    return media::QtCameraSource::preferredCamera(chosen.toUtf8());
  }
  // Qt 6.4 has no permission request: what can be checked is whether the
  // devices are there.
  QStringList checkCaptureAccess(bool video) override {
    QStringList lines;
    const QAudioDevice mic = media::systemDefaultAudioInput();
    lines << (mic.isNull() ? QStringLiteral("capture access: no microphone")
                           : QStringLiteral("capture access: microphone ") + mic.description());
    if (video) {
      const QCameraDevice camera = QMediaDevices::defaultVideoInput();
      lines << (camera.isNull() ? QStringLiteral("capture access: no camera")
                                : QStringLiteral("capture access: camera ") + camera.description());
    }
    return lines;
  }

 private:
  media::PulseConnector& pulse_;
  media::QtCameraSource camera_;
  KandroVideoQualityTable table_;
};

}  // namespace

std::shared_ptr<CallMediaDevices> makeQtCallMediaDevices(media::PulseConnector& pulse) {
  return std::make_shared<QtCallMediaDevices>(pulse);
}

}  // namespace kandro::calls
