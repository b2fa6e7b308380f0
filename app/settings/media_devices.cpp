#include "app/settings/media_devices.h"

#include <cmath>
#include <mutex>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QCameraDevice>
#include <QMediaDevices>

#include "app/media/audio/system_default_audio.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::settings {

namespace {

Camera toCamera(const QCameraDevice& d) {
  return Camera{QString::fromUtf8(d.id()), d.description()};
}

std::mutex gSourceMutex;
std::shared_ptr<const MediaDeviceSource> gSource;

}  // namespace

std::optional<Microphone> QtMediaDeviceSource::defaultMicrophone() const {
  const QAudioDevice device = media::systemDefaultAudioInput();
  if (device.isNull()) return std::nullopt;
  const QAudioFormat format = device.preferredFormat();
  if (!format.isValid() || format.sampleRate() <= 0) return std::nullopt;
  return Microphone{device.description(), static_cast<double>(format.sampleRate())};
}

std::vector<Camera> QtMediaDeviceSource::cameras() const {
  std::vector<Camera> out;
  for (const QCameraDevice& d : QMediaDevices::videoInputs()) out.push_back(toCamera(d));
  return out;
}

std::optional<Camera> QtMediaDeviceSource::defaultCamera() const {
  const QCameraDevice d = QMediaDevices::defaultVideoInput();
  if (d.isNull()) return std::nullopt;
  return toCamera(d);
}

void setMediaDeviceSource(std::shared_ptr<const MediaDeviceSource> source) {
  const std::lock_guard lock(gSourceMutex);
  gSource = std::move(source);
}

std::shared_ptr<const MediaDeviceSource> mediaDeviceSource() {
  const std::lock_guard lock(gSourceMutex);
  if (!gSource) gSource = std::make_shared<QtMediaDeviceSource>();
  return gSource;
}

QString formatRate(double hz) {
  const double k = hz / 1000.0;
  const bool whole = k == std::round(k);
  return QString::asprintf(whole ? "%.0f" : "%.1f", k) + QStringLiteral(" kHz");
}

std::optional<Camera> preferredCamera(const MediaDeviceSource& source) {
  const QString stored = app::stored::read(*app::openUserSettings(), app::stored::kCameraId);
  if (!stored.isEmpty()) {
    for (const Camera& c : source.cameras()) {
      if (c.id == stored) return c;
    }
  }
  return source.defaultCamera();
}

std::optional<Camera> preferredCamera() { return preferredCamera(*mediaDeviceSource()); }

}  // namespace kandro::settings
