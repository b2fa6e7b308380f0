#include "app/platform/app_paths.h"

#include <map>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace kandro::app {
namespace {

QString configFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kandro";
}

QString userSettingsPath() { return configFolder() + "/kandro.ini"; }

// The calling thread's readers, by file: tests point the folders elsewhere
// between cases, so each file has its own.
std::map<QString, std::unique_ptr<QSettings>>& threadReaders() {
  thread_local std::map<QString, std::unique_ptr<QSettings>> readers;
  return readers;
}

}  // namespace

QString appDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/kandro";
}

QString appGroupFolder() { return appDataFolder() + "/group"; }

std::unique_ptr<QSettings> openUserSettings() {
  return std::make_unique<QSettings>(userSettingsPath(), QSettings::IniFormat);
}

const QSettings& userSettingsForReading() {
  auto& slot = threadReaders()[userSettingsPath()];
  if (!slot) slot = openUserSettings();
  return *slot;
}

const QSettings* appGroupSettingsForReading() {
  const QString folder = appGroupFolder();
  auto& slot = threadReaders()[folder + "/defaults.ini"];
  if (!slot) slot = openAppGroupSettingsIn(folder);
  return slot.get();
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
