#include "app/people/profiles/profile_picture_prep.h"

#include <QColor>
#include <QFile>
#include <QMimeDatabase>

#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/image_helpers.h"

namespace kandro::profile {

namespace {

std::optional<QByteArray> readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  QByteArray bytes = f.readAll();
  if (f.error() != QFileDevice::NoError) return std::nullopt;
  return bytes;
}

// The first of `sides` whose GIF from the file (a GIF re-encoded, or a
// video's start) has at most 1 MiB; none at once when one cannot be made.
std::optional<QByteArray> fitAnimatedFile(const QString& path, PictureKind kind,
                                          const std::vector<int>& sides) {
  if (kind == PictureKind::gif) {
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return media::fitGIF(*bytes, kProfileGifFrames, sides);
  }
  for (const int side : sides) {
    std::optional<QByteArray> gif = media::gifFromVideo(path, side, kProfileGifFrames);
    if (!gif) return std::nullopt;
    if (gif->size() <= kProfilePictureBudget) return gif;
  }
  return std::nullopt;
}

}  // namespace

bool hasGifSignature(const QByteArray& bytes) {
  return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a");
}

PictureKind pictureKindOfFile(const QString& path) {
  QFile f(path);
  if (f.open(QIODevice::ReadOnly) && hasGifSignature(f.read(6))) return PictureKind::gif;
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
  if (type.name() == QLatin1String("image/gif")) return PictureKind::gif;
  if (type.name().startsWith(QLatin1String("image/"))) return PictureKind::still;
  return PictureKind::video;
}

std::optional<QByteArray> fitGalleryPhoto(const QByteArray& data) {
  for (const int side : kGalleryPhotoSides) {
    const std::optional<QImage> image = media::downsampledImage(data, side);
    if (!image) return std::nullopt;
    const QImage flat =
        media::rendered(*image, QSizeF(image->size()), QRectF(QPointF(0, 0), QSizeF(image->size())),
                        QColor(Qt::white));
    for (const double quality : kGalleryPhotoQualities) {
      std::optional<QByteArray> jpeg = media::jpegData(flat, quality);
      if (jpeg && jpeg->size() <= kProfilePictureBudget) return jpeg;
    }
  }
  return std::nullopt;
}

std::optional<QByteArray> prepareGalleryData(const QByteArray& data) {
  if (hasGifSignature(data)) return media::fitGIF(data, kProfileGifFrames, kGalleryGifSides);
  return fitGalleryPhoto(data);
}

std::optional<QByteArray> prepareGalleryFile(const QString& path) {
  const PictureKind kind = pictureKindOfFile(path);
  if (kind == PictureKind::still) {
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes) return std::nullopt;
    return fitGalleryPhoto(*bytes);
  }
  return fitAnimatedFile(path, kind, kGalleryGifSides);
}

AvatarPicture prepareAvatarData(const QByteArray& data) {
  AvatarPicture out;
  if (hasGifSignature(data)) {
    out.animated = true;
    out.gif = media::fitGIF(data, kProfileGifFrames, kAvatarGifSides);
    return out;
  }
  out.still = media::downsampledImage(data, kAvatarStillSide);
  return out;
}

AvatarPicture prepareAvatarFile(const QString& path) {
  const PictureKind kind = pictureKindOfFile(path);
  if (kind == PictureKind::still) {
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes) return {};
    return prepareAvatarData(*bytes);
  }
  AvatarPicture out;
  out.animated = true;
  out.gif = fitAnimatedFile(path, kind, kAvatarGifSides);
  return out;
}

}  // namespace kandro::profile
