// `Palette`: the app's shared colours and the arithmetic of its view
// modifiers, one QML singleton: the palette the engine was lent (the app's
// start builds one for the run), else one the engine makes and owns.
//
// The four greys follow the appearance in force: the dark values when the
// "appTheme" setting is "dark", or "system" while the system palette is dark;
// the light values otherwise. `colorFromHex` reads "#RRGGBB" (exactly seven
// characters, a "#" and six hexadecimal digits; a leading "+" in the digits
// is taken as the standard parser takes it) and `hexString` writes
// upper-case "#RRGGBB", clamping components outside 0...1.
//
// Thread safety: main thread only; the free functions are safe anywhere.
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>

class QJSEngine;
class QQmlEngine;

namespace kandro::ui {

std::optional<QColor> colorFromHex(const QString& text);
std::optional<QString> hexString(const QColor& color);

// Where a dragged floating view rests after a drag of `translation` from
// `settled`: clamped to half the window less 80 points each way (no window:
// 320 by 220), never below zero.
QPointF settleDrag(QPointF settled, QPointF translation, std::optional<QSizeF> window);

// Opacity of a tinted button: 0.5 while pressed, else 1 or 0.4 when disabled.
double tintOpacity(bool pressed, bool enabled);

// Known to QML as `AppPalette` (Qt Quick has a `Palette` type of its own).
class DesktopColorScheme;

class Palette : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppPalette)
  QML_SINGLETON
  Q_PROPERTY(QString theme READ theme WRITE setTheme NOTIFY appearanceChanged)
  Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
  Q_PROPERTY(QColor gray6 READ gray6 NOTIFY appearanceChanged)
  Q_PROPERTY(QColor gray5 READ gray5 NOTIFY appearanceChanged)
  Q_PROPERTY(QColor gray4 READ gray4 NOTIFY appearanceChanged)
  Q_PROPERTY(QColor gray3 READ gray3 NOTIFY appearanceChanged)
  Q_PROPERTY(QColor panelBackground READ gray6 NOTIFY appearanceChanged)
  Q_PROPERTY(QColor blue READ blue NOTIFY appearanceChanged)
  Q_PROPERTY(QColor red READ red NOTIFY appearanceChanged)
  Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY appearanceChanged)
  // The roles of the controls' palette, set on every window: the controls'
  // own style defaults do not follow a palette change of the application.
  Q_PROPERTY(QColor windowColor READ windowColor NOTIFY appearanceChanged)
  Q_PROPERTY(QColor windowText READ windowText NOTIFY appearanceChanged)
  Q_PROPERTY(QColor base READ base NOTIFY appearanceChanged)
  Q_PROPERTY(QColor alternateBase READ alternateBase NOTIFY appearanceChanged)
  Q_PROPERTY(QColor button READ button NOTIFY appearanceChanged)
  Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY appearanceChanged)

 public:
  // No default constructor: QML makes a singleton that has one with it and
  // never calls create(), which would leave the screens a palette of their
  // own instead of the one the engine was lent.
  explicit Palette(QObject* parent);
  static Palette* create(QQmlEngine* engine, QJSEngine*);

  // "system", "light" or "dark", stored under "appTheme"; a stored text that
  // is none of them reads as "system", and so does a new one.
  QString theme() const { return theme_; }
  void setTheme(const QString& theme);
  bool dark() const;
  QColor gray6() const;
  QColor gray5() const;
  QColor gray4() const;
  QColor gray3() const;
  QColor blue() const;
  QColor red() const;
  QColor secondaryText() const;
  QColor windowColor() const;
  // Also the text and button-text colour.
  QColor windowText() const;
  QColor base() const;
  QColor alternateBase() const;
  QColor button() const;
  QColor placeholderText() const;

  // The system's own light or dark setting (tests set it).
  Q_INVOKABLE void setSystemDark(bool dark);
  // Re-reads "appTheme" and applies it to the application's palette.
  Q_INVOKABLE void applyAppTheme();

  Q_INVOKABLE QVariant colorFromHex(const QString& text) const;
  Q_INVOKABLE QString hexString(const QColor& color) const;
  Q_INVOKABLE QPointF settleDrag(QPointF settled, QPointF translation, QSizeF window) const;
  Q_INVOKABLE double tintOpacity(bool pressed, bool enabled) const;

 signals:
  void appearanceChanged();

 private:
  QString theme_ = QStringLiteral("system");
  // The desktop palette's lightness at start, before the app's own palette
  // replaced it; the fallback when the portal states no preference.
  bool paletteDark_ = false;
  bool systemDark_ = false;
  DesktopColorScheme* desktop_ = nullptr;
};

}  // namespace kandro::ui
