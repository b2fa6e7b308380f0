#include "app/settings/about_info.h"

#include <QCoreApplication>
#include <QQmlEngine>

#include "app/client/app_notifications.h"
#include "app/client/build_stamp.h"
#include "app/client/qml_services.h"
#include "app/settings/settings_services.h"

namespace kandro::settings {

namespace {

QString orUnknown(const QString& value) {
  return value.isEmpty() ? QStringLiteral("unknown") : value;
}

}  // namespace

AboutInfo* AboutInfo::create(QQmlEngine* engine, QJSEngine*) {
  return new AboutInfo(app::servicesOf<SettingsServices>(engine)->notices());
}

QString AboutInfo::version() const { return orUnknown(QCoreApplication::applicationVersion()); }
QString AboutInfo::build() const { return orUnknown(app::buildNumber()); }
QString AboutInfo::commit() const { return orUnknown(app::buildCommit()); }
QString AboutInfo::built() const { return orUnknown(app::buildTime()); }

void AboutInfo::show() const {
  if (notices_ != nullptr) notices_->post([](app::AppNotifications& bus) { emit bus.showAbout(); });
}

}  // namespace kandro::settings
