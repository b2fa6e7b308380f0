#include "app/library/post_crop.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QSaveFile>
#include <QUuid>

#include "app/media/prep/image_helpers.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::library {

double postCropRatio(int shape, QSizeF picture) {
  if (shape > 0 && shape < static_cast<int>(kPostCropShapes.size()))
    return *kPostCropShapes[static_cast<std::size_t>(shape)].ratio;
  if (!(picture.width() > 0) || !(picture.height() > 0)) return 1;
  return picture.width() / picture.height();
}

QRectF postCropFrame(QSizeF area, double ratio) {
  const double aw = area.width() - 2 * kPostCropMargin;
  const double ah = area.height() - 2 * kPostCropMargin;
  // An area no larger than its margins has no frame at all (rather than one
  // reaching past the area's other edges).
  if (!(aw > 0) || !(ah > 0) || !(ratio > 0)) return {};
  double w = aw, h = aw / ratio;
  if (aw / ah > ratio) {
    h = ah;
    w = ratio * ah;
  }
  return {(area.width() - w) * 0.5, (area.height() - h) * 0.5, w, h};
}

PostCropPlacement postCropPlacement(QSizeF picture, QRectF f, QSizeF bounds) {
  PostCropPlacement p;
  if (!(picture.width() > 0) || !(picture.height() > 0)) return p;
  p.cover = std::max(f.width() / picture.width(), f.height() / picture.height());
  p.insets = QMarginsF(f.x(), f.y(), bounds.width() - (f.x() + f.width()),
                       bounds.height() - (f.y() + f.height()));
  p.origin = {(picture.width() * p.cover - f.width()) * 0.5 - f.x(),
              (picture.height() * p.cover - f.height()) * 0.5 - f.y()};
  return p;
}

QRectF postCropRect(QRectF f, double cover, double m, QPointF o) {
  const double s = m * cover;
  if (!(s > 0)) return {};
  return {(f.x() + m * o.x()) / s, (f.y() + m * o.y()) / s, f.width() / s, f.height() / s};
}

double postCropZoom(double magnification) {
  if (std::isnan(magnification)) return kPostCropMinZoom;
  return std::clamp(magnification, kPostCropMinZoom, kPostCropMaxZoom);
}

QPointF postCropHeldOrigin(const PostCropPlacement& p, QSizeF picture, QRectF f, double m,
                           QPointF o) {
  // In view points the scroll runs from minus the leading inset to the
  // zoomed picture less the frame's far edge.
  auto held = [m](double v, double inset, double far, double zoomed) {
    const double lo = -inset, hi = std::max(zoomed - far, lo);
    return std::clamp(v * m, lo, hi) / m;
  };
  return {held(o.x(), f.x(), f.x() + f.width(), picture.width() * p.cover * m),
          held(o.y(), f.y(), f.y() + f.height(), picture.height() * p.cover * m)};
}

QPointF postCropZoomedOrigin(const PostCropPlacement& p, QSizeF picture, QRectF f, double from,
                             double to, QPointF o, QPointF at) {
  // The picture point under `at` in placed units, kept under `at`.
  const QPointF under = (o * from + at) / from;
  const QPointF moved = (under * to - at) / to;
  return postCropHeldOrigin(p, picture, f, to, moved);
}

std::optional<QString> writeCrop(const QImage& image, QRectF rect) {
  const double w = std::round(rect.width()), h = std::round(rect.height());
  if (!(w >= 1) || !(h >= 1) || image.isNull()) return std::nullopt;
  const QImage canvas = media::rendered(image, QSizeF(w, h),
                                        QRectF(-rect.x(), -rect.y(), image.width(), image.height()),
                                        QColor(Qt::white));
  const auto bytes = media::jpegData(canvas, kPostCropJpegQuality);
  if (!bytes || bytes->isEmpty()) return std::nullopt;
  const QString folder = media::privateTempFolder();
  if (folder.isEmpty()) return std::nullopt;
  const QString path = folder + QStringLiteral("/post-crop-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                       QStringLiteral(".jpg");
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes) != bytes->size() || !file.commit())
    return std::nullopt;
  return path;
}

}  // namespace kandro::library
