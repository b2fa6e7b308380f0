#include "app/media/prep/image_helpers.h"

#include <algorithm>
#include <cmath>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

namespace kandro::media {
namespace {

// The size that fits `size` into a square of `bound`, keeping its shape;
// `size` itself when it already fits.
QSize boundedSize(QSize size, int bound) {
  const int longer = std::max(size.width(), size.height());
  if (longer <= bound) return size;
  const double scale = static_cast<double>(bound) / longer;
  auto side = [scale](int n) { return std::max(1, static_cast<int>(std::lround(n * scale))); };
  return size.width() >= size.height() ? QSize(bound, side(size.height()))
                                       : QSize(side(size.width()), bound);
}

std::optional<QByteArray> encoded(const QImage& image, const char* format, int quality) {
  if (image.isNull()) return std::nullopt;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setQuality(quality);
  if (!writer.write(image)) return std::nullopt;
  return bytes;
}

}  // namespace

std::optional<QImage> downsampledImage(QIODevice* device, double maxPixelSize) {
  if (!device || !(maxPixelSize >= 1)) return std::nullopt;
  const int bound = static_cast<int>(std::min(maxPixelSize, 1e9));
  QImageReader reader(device);
  reader.setAutoTransform(true);
  // The header's size is the stored one, before the orientation is applied;
  // the bound is the same for either side, so it fits both ways.
  const QSize stored = reader.size();
  if (stored.isValid()) {
    const QSize target = boundedSize(stored, bound);
    if (target != stored) reader.setScaledSize(target);
  }
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  if (std::max(image.width(), image.height()) > bound) {
    image = image.scaled(boundedSize(image.size(), bound), Qt::IgnoreAspectRatio,
                         Qt::SmoothTransformation);
  }
  return image;
}

std::optional<QImage> downsampledImage(const QByteArray& data, double maxPixelSize) {
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  return downsampledImage(&buffer, maxPixelSize);
}

std::optional<QImage> downsampledImageFromFile(const QString& path, double maxPixelSize) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return downsampledImage(&file, maxPixelSize);
}

std::optional<QByteArray> jpegData(const QImage& image, double quality) {
  const int q = static_cast<int>(std::lround(std::clamp(quality, 0.0, 1.0) * 100));
  return encoded(image, "jpeg", q);
}

std::optional<QByteArray> pngData(const QImage& image) { return encoded(image, "png", -1); }

QImage rendered(const QImage& image, QSizeF size, QRectF rect, std::optional<QColor> fill) {
  if (!(size.width() >= 1) || !(size.height() >= 1)) return {};
  QImage canvas(static_cast<int>(size.width()), static_cast<int>(size.height()),
                QImage::Format_RGBA8888_Premultiplied);
  if (canvas.isNull()) return {};
  canvas.fill(fill.value_or(Qt::transparent));
  QPainter painter(&canvas);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(rect, image);
  painter.end();
  return canvas;
}

}  // namespace kandro::media
