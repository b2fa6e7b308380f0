#include "app/client/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kandro::app {
namespace {

QString configFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kandro";
}

}  // namespace

QString appDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kandro";
}

QString appGroupFolder() { return appDataFolder() + "/group"; }

std::unique_ptr<QSettings> openUserSettings() {
  return std::make_unique<QSettings>(configFolder() + "/kandro.ini", QSettings::IniFormat);
}

std::unique_ptr<QSettings> openAppGroupSettings() {
  return openAppGroupSettingsIn(appGroupFolder());
}

std::unique_ptr<QSettings> openAppGroupSettingsIn(const QString& folder) {
  if (folder.isEmpty() || !QDir().mkpath(folder)) {
    return nullptr;
  }
  return std::make_unique<QSettings>(folder + "/defaults.ini", QSettings::IniFormat);
}

std::unique_ptr<QSettings> openLegacyGroupSettings() {
  const QString path = configFolder() + "/group.org.kandro.ini";
  if (!QFileInfo::exists(path)) {
    return nullptr;
  }
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

}  // namespace kandro::app
