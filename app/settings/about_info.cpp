#include "app/settings/about_info.h"

#include <QCoreApplication>

#include "app/client/app_notifications.h"
#include "app/settings/build_stamp.h"

namespace kandro::settings {

namespace {

QString orUnknown(const QString& value) {
  return value.isEmpty() ? QStringLiteral("unknown") : value;
}

}  // namespace

QString AboutInfo::version() const { return orUnknown(QCoreApplication::applicationVersion()); }
QString AboutInfo::build() const { return orUnknown(QStringLiteral(KANDRO_BUILD_NUMBER)); }
QString AboutInfo::commit() const { return orUnknown(QStringLiteral(KANDRO_BUILD_COMMIT)); }
QString AboutInfo::built() const { return orUnknown(QStringLiteral(KANDRO_BUILD_TIME)); }

void AboutInfo::show() const {
  app::AppNotifications::post([](app::AppNotifications& bus) { emit bus.showAbout(); });
}

}  // namespace kandro::settings
