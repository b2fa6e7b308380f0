#include "app/settings/media_settings_model.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::settings {

MediaSettingsModel::MediaSettingsModel(QObject* parent) : QObject(parent) {
  cameraId_ = app::stored::read(*app::openUserSettings(), app::stored::kCameraId);
  refresh();
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) refresh();
    });
  }
}

QString MediaSettingsModel::microphoneName() const {
  if (!microphone_ || microphone_->name.isEmpty()) return QStringLiteral("\u2014");
  return microphone_->name;
}

QString MediaSettingsModel::rateNote() const {
  if (!microphone_ || microphone_->sampleRate == kCallSampleRate) return {};
  return tr("This microphone runs at %1; calls convert it to %2.")
      .arg(formatRate(microphone_->sampleRate), formatRate(kCallSampleRate));
}

QStringList MediaSettingsModel::cameraNames() const {
  QStringList names{tr("System default")};
  for (const Camera& c : cameras_) names << c.name;
  return names;
}

QStringList MediaSettingsModel::cameraIds() const {
  QStringList ids{QString()};
  for (const Camera& c : cameras_) ids << c.id;
  return ids;
}

int MediaSettingsModel::cameraIndex() const {
  return static_cast<int>(cameraIds().indexOf(cameraId_));
}

void MediaSettingsModel::setCameraId(const QString& id) {
  app::stored::write(*app::openUserSettings(), app::stored::kCameraId, id);
  if (id == cameraId_) return;
  cameraId_ = id;
  emit cameraIdChanged();
}

void MediaSettingsModel::refresh() {
  const auto source = mediaDeviceSource();
  microphone_ = source->defaultMicrophone();
  cameras_ = source->cameras();
  emit devicesChanged();
  emit cameraIdChanged();
}

}  // namespace kandro::settings
