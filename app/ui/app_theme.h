// `AppTheme`: the user's colour-scheme choice, stored under "appTheme" as
// "system", "light" or "dark", and the desktop's own light or dark setting
// that "system" follows.
//
// Thread safety: the free functions are safe anywhere; `DesktopColorScheme`
// lives on the main thread.
#pragma once

#include <optional>

#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <QVariant>

namespace kandro::ui {

enum class AppTheme { System, Light, Dark };

// Exactly "system", "light" or "dark" (compared as written); none otherwise.
std::optional<AppTheme> appThemeFromRaw(const QString& raw);
QString rawValue(AppTheme theme);
// What a stored "appTheme" value means: absent or unknown text is `System`.
AppTheme storedAppTheme(const QVariant& stored);

// Whether "system" shows dark: the portal's "color-scheme" value when it
// states a preference (1 dark, 2 light), else the lightness of the palette
// the desktop gave the application.
bool systemPrefersDark(std::optional<uint> portalColorScheme, bool paletteDark);

// The desktop's "org.freedesktop.appearance" "color-scheme" setting, read
// from the settings portal over the session bus and followed while it
// changes. Without a bus or portal `value()` stays empty.
class DesktopColorScheme : public QObject {
  Q_OBJECT

 public:
  explicit DesktopColorScheme(QObject* parent = nullptr);
  std::optional<uint> value() const { return value_; }

 signals:
  void changed();

 private slots:
  void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  std::optional<uint> value_;
};

}  // namespace kandro::ui
