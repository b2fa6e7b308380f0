#include "app/library/avatar_crop.h"

#include <algorithm>
#include <cmath>

#include "app/media/prep/image_helpers.h"

namespace kandro::library {
namespace {

double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

// The picture placed so that `crop` fills an e × e canvas.
QRectF placement(QSizeF picture, QRectF crop, double e) {
  const double k = e / crop.width();
  return {-crop.x() * k, -crop.y() * k, picture.width() * k, picture.height() * k};
}

}  // namespace

CropGeometry CropGeometry::of(QSizeF picture, QSizeF area) {
  CropGeometry g;
  g.picture = picture;
  g.d = std::max(0.0, std::min(area.width(), area.height()) - kCropInset);
  const double m = std::min(picture.width(), picture.height());
  if (m > 0) g.minZoom = m / std::hypot(picture.width(), picture.height());
  return g;
}

double CropGeometry::shownZoom(double zoom, double gestureZoom) const {
  return std::min(std::max(zoom * gestureZoom, minZoom), kCropMaxZoom);
}

double CropGeometry::scale(double z) const {
  const double m = std::min(picture.width(), picture.height());
  return valid() ? d / m * z : 1;
}

QSizeF CropGeometry::limit(double z) const {
  if (!valid()) return {0, 0};
  const double s = scale(z);
  return {std::max((picture.width() * s - d) / 2, 0.0),
          std::max((picture.height() * s - d) / 2, 0.0)};
}

QPointF CropGeometry::clamped(QPointF offset, double z) const {
  const QSizeF l = limit(z);
  return {clampTo(offset.x(), -l.width(), l.width()), clampTo(offset.y(), -l.height(), l.height())};
}

QRectF CropGeometry::cropRect(double z, QPointF o) const {
  if (!valid()) return {};
  const double s = scale(z);
  const double c = d / s;
  return {picture.width() / 2 - o.x() / s - c / 2, picture.height() / 2 - o.y() / s - c / 2, c, c};
}

bool hasAlpha(const QImage& image) { return image.hasAlphaChannel(); }

bool whiteBacking(const QImage& image, double z) { return hasAlpha(image) || z < 1; }

std::optional<QByteArray> avatarPNG(const QImage& image, QRectF crop) {
  if (image.isNull() || !(crop.width() > 0)) return std::nullopt;
  for (int e : {512, 384, 256, 192}) {
    const QImage canvas =
        media::rendered(image, QSizeF(e, e), placement(image.size(), crop, e), std::nullopt);
    auto png = media::pngData(canvas);
    if (png && png->size() <= kAvatarPngBudget) return png;
  }
  return std::nullopt;
}

std::optional<QByteArray> avatarData(const QImage& image, QRectF crop) {
  if (image.isNull() || !(crop.width() > 0)) return std::nullopt;
  if (hasAlpha(image))
    if (auto png = avatarPNG(image, crop)) return png;
  const QImage canvas =
      media::rendered(image, QSizeF(kAvatarSide, kAvatarSide),
                      placement(image.size(), crop, kAvatarSide), QColor(Qt::white));
  return media::jpegData(canvas, 0.7);
}

QImage normalizedForCropping(const QImage& image) {
  if (image.isNull()) return {};
  const double longer = std::max(image.width(), image.height());
  const double k = std::min(kCroppingBound / longer, 1.0);
  const double w = std::round(image.width() * k), h = std::round(image.height() * k);
  return media::rendered(image, QSizeF(w, h), QRectF(0, 0, w, h), QColor(Qt::white));
}

}  // namespace kandro::library
