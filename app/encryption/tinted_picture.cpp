#include "app/encryption/tinted_picture.h"

#include <array>
#include <cmath>

#include <QImageReader>
#include <QPainter>

namespace kandro::encryption {
namespace {

QString readablePath(const QString& source) {
  if (source.startsWith(QLatin1String("qrc:/"))) return source.mid(3);
  return source;
}

}  // namespace

TintedPicture::TintedPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setFillColor(Qt::transparent);
}

void TintedPicture::setSource(const QString& source) {
  if (source == source_) return;
  source_ = source;
  emit sourceChanged();
  update();
}

void TintedPicture::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  emit colorChanged();
  update();
}

void TintedPicture::setHaloColor(const QColor& color) {
  if (color == haloColor_) return;
  haloColor_ = color;
  emit haloColorChanged();
  update();
}

void TintedPicture::setHaloRadius(qreal radius) {
  if (radius == haloRadius_) return;
  haloRadius_ = radius;
  emit haloColorChanged();
  update();
}

QImage TintedPicture::tinted(const QString& source, const QSize& size, const QColor& colour) {
  QImageReader reader(readablePath(source));
  const QSize natural = reader.size();
  if (natural.isValid() && !size.isEmpty()) {
    reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatio));
  }
  QImage image = reader.read();
  if (image.isNull()) return image;
  image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  // Keeps the picture's coverage, replaces its colour.
  painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
  painter.fillRect(image.rect(), colour);
  painter.end();
  return image;
}

void TintedPicture::paint(QPainter* painter) {
  if (source_.isEmpty() || width() <= 0 || height() <= 0) return;
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const QSize pixels(static_cast<int>(std::ceil(width() * ratio)),
                     static_cast<int>(std::ceil(height() * ratio)));
  const QImage picture = tinted(source_, pixels, color_);
  if (picture.isNull()) return;
  const QSizeF shown = QSizeF(picture.size()) / ratio;
  const QRectF target((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(),
                      shown.height());
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (haloColor_.alpha() > 0 && haloRadius_ > 0) {
    // A thin halo: the opaque silhouette shifted around the picture by the
    // radius, gathered in one layer and drawn at the halo's opacity.
    QColor opaque = haloColor_;
    opaque.setAlpha(255);
    const QImage silhouette = tinted(source_, pixels, opaque);
    const qreal r = haloRadius_ * ratio;
    const int margin = static_cast<int>(std::ceil(r));
    QImage layer(silhouette.size() + QSize(2 * margin, 2 * margin),
                 QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter gather(&layer);
    const std::array<QPointF, 8> shifts = {QPointF(-r, 0), QPointF(r, 0),   QPointF(0, -r),
                                           QPointF(0, r),  QPointF(-r, -r), QPointF(r, r),
                                           QPointF(-r, r), QPointF(r, -r)};
    for (const QPointF& shift : shifts)
      gather.drawImage(QPointF(margin, margin) + shift, silhouette);
    gather.end();
    const qreal m = margin / ratio;
    painter->save();
    painter->setOpacity(haloColor_.alphaF());
    painter->drawImage(target.adjusted(-m, -m, m, m), layer);
    painter->restore();
  }
  painter->drawImage(target, picture);
}

}  // namespace kandro::encryption
