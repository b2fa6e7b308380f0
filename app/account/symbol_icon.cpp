#include "app/account/symbol_icon.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QQuickWindow>

namespace kandro::account {

SymbolIcon::SymbolIcon(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SymbolIcon::setName(const QString& name) {
  if (name == name_) return;
  name_ = name;
  emit nameChanged();
  update();
}

void SymbolIcon::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

bool SymbolIcon::known() const { return !name_.isEmpty() && QFile::exists(pathFor(name_)); }

QString SymbolIcon::pathFor(const QString& name) {
  return QStringLiteral(":/kandro/symbols/") + name + QStringLiteral(".svg");
}

QImage SymbolIcon::render(const QString& name, const QSize& size, const QColor& color) {
  if (name.isEmpty() || size.isEmpty()) return {};
  QImageReader reader(pathFor(name));
  // The files are square: the largest square that fits, centred.
  const int side = std::min(size.width(), size.height());
  reader.setScaledSize(QSize(side, side));
  QImage shape = reader.read();
  if (shape.isNull()) return {};
  shape = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  // The files are drawn in black; the colour replaces it, the shape's
  // coverage stays.
  QPainter tint(&shape);
  tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
  tint.fillRect(shape.rect(), color);
  tint.end();
  QImage out(size, QImage::Format_ARGB32_Premultiplied);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage((size.width() - side) / 2, (size.height() - side) / 2, shape);
  return out;
}

void SymbolIcon::paint(QPainter* painter) {
  const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
  const QSize pixels(qRound(width() * dpr), qRound(height() * dpr));
  if (cached_.size() != pixels || cachedName_ != name_ || cachedColor_ != color_) {
    cached_ = render(name_, pixels, color_);
    cached_.setDevicePixelRatio(dpr);
    cachedName_ = name_;
    cachedColor_ = color_;
  }
  if (!cached_.isNull()) painter->drawImage(QPointF(0, 0), cached_);
}

}  // namespace kandro::account
