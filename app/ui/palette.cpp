#include "app/ui/palette.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QTextBoundaryFinder>

#include "app/client/qml_services.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"
#include "app/ui/app_theme.h"

namespace kandro::ui {

namespace {

int graphemeCount(const QString& text) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int n = 0;
  while (finder.toNextBoundary() != -1) {
    ++n;
  }
  return n;
}

int hexDigit(QChar c) {
  if (c >= u'0' && c <= u'9') {
    return c.unicode() - u'0';
  }
  if (c >= u'a' && c <= u'f') {
    return c.unicode() - u'a' + 10;
  }
  if (c >= u'A' && c <= u'F') {
    return c.unicode() - u'A' + 10;
  }
  return -1;
}

int component(double c) {
  if (c <= 0) {
    return 0;
  }
  return static_cast<int>(std::lround(std::min(1.0, c) * 255.0));
}

QColor rgb(int hex) { return QColor::fromRgb((hex >> 16) & 255, (hex >> 8) & 255, hex & 255); }

bool systemPaletteIsDark() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return false;
  }
  return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

std::optional<QColor> colorFromHex(const QString& text) {
  if (graphemeCount(text) != 7 || text.size() != 7 || text.at(0) != u'#') {
    return std::nullopt;
  }
  quint32 value = 0;
  int digits = 0;
  for (qsizetype i = 1; i < text.size(); ++i) {
    if (i == 1 && text.at(i) == u'+') {
      continue;
    }
    const int d = hexDigit(text.at(i));
    if (d < 0) {
      return std::nullopt;
    }
    value = value * 16 + static_cast<quint32>(d);
    ++digits;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return QColor::fromRgbF(static_cast<float>(((value >> 16) & 255) / 255.0),
                          static_cast<float>(((value >> 8) & 255) / 255.0),
                          static_cast<float>((value & 255) / 255.0), 1.0f);
}

std::optional<QString> hexString(const QColor& color) {
  if (!color.isValid()) {
    return std::nullopt;
  }
  const QColor c = color.toExtendedRgb();
  return QString::asprintf("#%02X%02X%02X", component(c.redF()), component(c.greenF()),
                           component(c.blueF()));
}

QPointF settleDrag(QPointF settled, QPointF translation, std::optional<QSizeF> window) {
  double maxX = 320;
  double maxY = 220;
  if (window) {
    maxX = window->width() * 0.5 - 80;
    maxY = window->height() * 0.5 - 80;
  }
  maxX = std::max(0.0, maxX);
  maxY = std::max(0.0, maxY);
  const double x = std::clamp(settled.x() + translation.x(), -maxX, maxX);
  const double y = std::clamp(settled.y() + translation.y(), -maxY, maxY);
  return {x, y};
}

double tintOpacity(bool pressed, bool enabled) {
  if (pressed) {
    return 0.5;
  }
  return enabled ? 1.0 : 0.4;
}

Palette::Palette(QObject* parent) : QObject(parent), paletteDark_(systemPaletteIsDark()) {
  const auto settings = app::openUserSettings();
  theme_ = rawValue(storedAppTheme(settings->value(app::stored::kAppTheme.key)));
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    desktop_ = new DesktopColorScheme(this);
    connect(desktop_, &DesktopColorScheme::changed, this, [this] {
      setSystemDark(systemPrefersDark(desktop_->value(), paletteDark_));
      applyAppTheme();
    });
  }
  systemDark_ = systemPrefersDark(desktop_ ? desktop_->value() : std::nullopt, paletteDark_);
}

Palette* Palette::create(QQmlEngine* engine, QJSEngine*) {
  return app::lentOrOwn<Palette>(engine, [](QJSEngine* owner) { return new Palette(owner); });
}

void Palette::setTheme(const QString& theme) {
  // Choosing the current theme stores it again: that replaces a stored value
  // that only read as "system".
  const QString raw = rawValue(appThemeFromRaw(theme).value_or(AppTheme::System));
  app::stored::write(*app::openUserSettings(), app::stored::kAppTheme, raw);
  if (theme_ != raw) {
    theme_ = raw;
    emit appearanceChanged();
  }
  applyAppTheme();
}

bool Palette::dark() const {
  if (theme_ == QLatin1String("dark")) {
    return true;
  }
  if (theme_ == QLatin1String("light")) {
    return false;
  }
  return systemDark_;
}

QColor Palette::gray6() const { return rgb(dark() ? 0x1C1C1E : 0xF2F2F7); }
QColor Palette::gray5() const { return rgb(dark() ? 0x2C2C2E : 0xE5E5EA); }
QColor Palette::gray4() const { return rgb(dark() ? 0x3A3A3C : 0xD1D1D6); }
QColor Palette::gray3() const { return rgb(dark() ? 0x48484A : 0xC7C7CC); }
QColor Palette::blue() const { return rgb(dark() ? 0x0A84FF : 0x007AFF); }
QColor Palette::red() const { return rgb(dark() ? 0xFF453A : 0xFF3B30); }
QColor Palette::secondaryText() const { return rgb(dark() ? 0x98989F : 0x6C6C70); }
QColor Palette::windowColor() const { return rgb(dark() ? 0x1E1E1E : 0xECECEC); }
QColor Palette::windowText() const { return dark() ? QColor(Qt::white) : QColor(Qt::black); }
QColor Palette::base() const { return dark() ? rgb(0x2C2C2E) : QColor(Qt::white); }
QColor Palette::alternateBase() const { return rgb(dark() ? 0x3A3A3C : 0xF5F5F5); }
QColor Palette::button() const { return rgb(dark() ? 0x3A3A3C : 0xEFEFEF); }
QColor Palette::placeholderText() const { return rgb(dark() ? 0x98989F : 0x8E8E93); }

void Palette::setSystemDark(bool dark) {
  if (systemDark_ != dark) {
    systemDark_ = dark;
    emit appearanceChanged();
  }
}

void Palette::applyAppTheme() {
  const auto settings = app::openUserSettings();
  const QString stored = rawValue(storedAppTheme(settings->value(app::stored::kAppTheme.key)));
  if (stored != theme_) {
    theme_ = stored;
    emit appearanceChanged();
  }
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    return;
  }
  QPalette p;
  p.setColor(QPalette::Window, windowColor());
  p.setColor(QPalette::WindowText, windowText());
  p.setColor(QPalette::Base, base());
  p.setColor(QPalette::AlternateBase, alternateBase());
  p.setColor(QPalette::Text, windowText());
  p.setColor(QPalette::Button, button());
  p.setColor(QPalette::ButtonText, windowText());
  p.setColor(QPalette::PlaceholderText, placeholderText());
  p.setColor(QPalette::Highlight, blue());
  p.setColor(QPalette::HighlightedText, Qt::white);
  // Disabled controls must read as such: their text greys out and an
  // accented button loses its colour.
  p.setColor(QPalette::Disabled, QPalette::WindowText, placeholderText());
  p.setColor(QPalette::Disabled, QPalette::Text, placeholderText());
  p.setColor(QPalette::Disabled, QPalette::ButtonText, placeholderText());
  p.setColor(QPalette::Disabled, QPalette::Highlight, button());
  p.setColor(QPalette::Disabled, QPalette::HighlightedText, placeholderText());
  QGuiApplication::setPalette(p);
}

QVariant Palette::colorFromHex(const QString& text) const {
  const auto c = ui::colorFromHex(text);
  return c ? QVariant(*c) : QVariant();
}

QString Palette::hexString(const QColor& color) const {
  return ui::hexString(color).value_or(QString());
}

QPointF Palette::settleDrag(QPointF settled, QPointF translation, QSizeF window) const {
  return ui::settleDrag(
      settled, translation,
      window.isValid() && !window.isEmpty() ? std::optional<QSizeF>(window) : std::nullopt);
}

double Palette::tintOpacity(bool pressed, bool enabled) const {
  return ui::tintOpacity(pressed, enabled);
}

}  // namespace kandro::ui
