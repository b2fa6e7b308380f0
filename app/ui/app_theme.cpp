#include "app/ui/app_theme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace kandro::ui {

namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceNamespace = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";

// The portal wraps the value once or twice in a variant, depending on its
// version; unwrap until a number shows.
std::optional<uint> unsignedFrom(QVariant v) {
  for (int depth = 0; depth < 3 && v.canConvert<QDBusVariant>(); ++depth) {
    v = v.value<QDBusVariant>().variant();
  }
  bool ok = false;
  const uint n = v.toUInt(&ok);
  return ok ? std::optional<uint>(n) : std::nullopt;
}

}  // namespace

std::optional<AppTheme> appThemeFromRaw(const QString& raw) {
  if (raw == QLatin1String("system")) {
    return AppTheme::System;
  }
  if (raw == QLatin1String("light")) {
    return AppTheme::Light;
  }
  if (raw == QLatin1String("dark")) {
    return AppTheme::Dark;
  }
  return std::nullopt;
}

QString rawValue(AppTheme theme) {
  switch (theme) {
    case AppTheme::Light:
      return QStringLiteral("light");
    case AppTheme::Dark:
      return QStringLiteral("dark");
    case AppTheme::System:
      break;
  }
  return QStringLiteral("system");
}

AppTheme storedAppTheme(const QVariant& stored) {
  if (stored.typeId() != QMetaType::QString) {
    return AppTheme::System;
  }
  return appThemeFromRaw(stored.toString()).value_or(AppTheme::System);
}

bool systemPrefersDark(std::optional<uint> portalColorScheme, bool paletteDark) {
  if (portalColorScheme == 1u) {
    return true;
  }
  if (portalColorScheme == 2u) {
    return false;
  }
  return paletteDark;
}

DesktopColorScheme::DesktopColorScheme(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalSettings,
                                                     QStringLiteral("Read"));
  call << QString::fromLatin1(kAppearanceNamespace) << QString::fromLatin1(kColorSchemeKey);
  // A short wait: without a portal the call fails at once or after this.
  const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    value_ = unsignedFrom(reply.arguments().first());
  }
  bus.connect(kPortalService, kPortalPath, kPortalSettings, QStringLiteral("SettingChanged"), this,
              SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorScheme::onSettingChanged(const QString& ns, const QString& key,
                                          const QDBusVariant& value) {
  if (ns != QLatin1String(kAppearanceNamespace) || key != QLatin1String(kColorSchemeKey)) {
    return;
  }
  const auto next = unsignedFrom(QVariant::fromValue(value));
  if (next != value_) {
    value_ = next;
    emit changed();
  }
}

}  // namespace kandro::ui
