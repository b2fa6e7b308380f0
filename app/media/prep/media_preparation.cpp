#include "app/media/prep/media_preparation.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "app/media/prep/image_helpers.h"
#include "app/media/prep/media_folders.h"
#include "app/platform/app_language.h"
#include "app/platform/atomic_file.h"
#include "app/platform/owner_only_file.h"

namespace kandro::media {
namespace {

struct ThumbTier {
  int maxPixels;
  double quality;
};
constexpr ThumbTier kThumbTiers[] = {{64, 0.5}, {48, 0.4}, {32, 0.3}};
constexpr double kThumbSourceQuality = 0.9;

std::int64_t fileSize(const QString& path) {
  const QFileInfo info(path);
  return info.exists() ? info.size() : 0;
}

store::MediaPayload payloadFor(const QString& identifier, const char* type, const char* mime,
                               const QString& file, QSize size) {
  store::MediaPayload p;
  p.fileId = identifier.toStdString();
  p.type = type;
  p.mime = mime;
  p.size = fileSize(file);
  p.w = size.width();
  p.h = size.height();
  return p;
}

// Fills the first "%lld" with `first`, the next with `second`.
QString filled(QString text, std::int64_t first, std::optional<std::int64_t> second = {}) {
  static const QString placeholder = QStringLiteral("%lld");
  qsizetype at = text.indexOf(placeholder);
  if (at >= 0) text.replace(at, placeholder.size(), QString::number(first));
  if (second) {
    at = text.indexOf(placeholder);
    if (at >= 0) text.replace(at, placeholder.size(), QString::number(*second));
  }
  return text;
}

}  // namespace

QString MediaProcessingError::errorDescription() const {
  switch (kind) {
    case Kind::tooLong:
      return filled(
          app::localizedString("Videos up to %lld minutes can be sent (this one is %lld min)."), 3,
          seconds / 60);
    case Kind::tooLarge:
      return filled(app::localizedString("The video is over %lld MB after compression."), 50);
    case Kind::unreadable:
      break;
  }
  return app::localizedString("This file cannot be sent as a photo or video.");
}

std::optional<QImage> downscaledImage(const QString& path, int maxPixelSize) {
  return downsampledImageFromFile(path, maxPixelSize);
}

std::optional<std::string> thumbnailBase64(const QImage& image) {
  const std::optional<QByteArray> full = jpegData(image, kThumbSourceQuality);
  if (!full) return std::nullopt;
  for (const ThumbTier& tier : kThumbTiers) {
    const std::optional<QImage> small = downsampledImage(*full, tier.maxPixels);
    if (!small) continue;
    const std::optional<QByteArray> jpeg = jpegData(*small, tier.quality);
    if (!jpeg) continue;
    QByteArray text = jpeg->toBase64();
    if (static_cast<std::size_t>(text.size()) <= kThumbMaxChars) return text.toStdString();
  }
  return std::nullopt;
}

PrepareResult preparePhoto(const QString& source, const QString& identifier) {
  const std::optional<QImage> image = downscaledImage(source, kPhotoMaxPixels);
  if (!image) return MediaProcessingError::unreadable();
  const std::optional<QByteArray> jpeg = jpegData(*image, kPhotoQuality);
  const QString dest = mediaDirectory("photo") + QLatin1Char('/') + identifier + ".jpg";
  if (!jpeg || !app::writeFileAtomically(dest, *jpeg)) return MediaProcessingError::unreadable();
  store::MediaPayload p = payloadFor(identifier, "photo", "image/jpeg", dest, image->size());
  p.thumb = thumbnailBase64(*image);
  return PreparedMedia{dest, std::move(p)};
}

PrepareResult prepareSticker(const QString& source, const QString& identifier) {
  const std::optional<QImage> image = downscaledImage(source, kStickerMaxPixels);
  if (!image) return MediaProcessingError::unreadable();
  const std::optional<QByteArray> png = pngData(*image);
  const QString dest = mediaDirectory("sticker") + QLatin1Char('/') + identifier + ".png";
  if (!png || !app::writeFileAtomically(dest, *png)) return MediaProcessingError::unreadable();
  return PreparedMedia{dest, payloadFor(identifier, "sticker", "image/png", dest, image->size())};
}

PrepareResult prepareGIF(const QString& source, const QString& identifier) {
  QImageReader reader(source);
  reader.setAutoTransform(true);
  const QImage first = reader.read();
  if (first.isNull()) return MediaProcessingError::unreadable();
  const QString dest = mediaDirectory("gif") + QLatin1Char('/') + identifier + ".gif";
  QFile::remove(dest);
  if (!app::copyToOwnerOnlyFile(source, dest)) return MediaProcessingError::unreadable();
  store::MediaPayload p = payloadFor(identifier, "gif", "image/gif", dest, first.size());
  p.thumb = thumbnailBase64(first);
  return PreparedMedia{dest, std::move(p)};
}

bool isSendableGIF(const QString& path) {
  const std::int64_t size = QFileInfo(path).size();
  if (size < 1 || size > kGifMaxBytes) return false;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  return reader.format() == "gif" && reader.imageCount() > 1;
}

}  // namespace kandro::media
