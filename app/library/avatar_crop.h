// The move-and-scale step that turns a picked picture into an avatar: the
// geometry of the crop circle over the picture, the square cut out on
// "Choose" and its encoding (a PNG of at most 262,144 bytes for pictures with
// transparency, else a 512 × 512 JPEG on white), and the bounded copy a
// picked photo gets before cropping.
//
// Thread safety: pure functions.
#pragma once

#include <optional>

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace kandro::library {

inline constexpr double kCropMaxZoom = 4;
inline constexpr double kCropInset = 32;  // the circle is the area's shorter side less this
inline constexpr qsizetype kAvatarPngBudget = 262'144;
inline constexpr int kAvatarSide = 512;
inline constexpr int kCroppingBound = 2048;

// The crop circle over a picture of `picture` points in an area of `area`
// points. A picture without area or an area whose circle would be empty has
// no geometry (`valid` false); the view then shows the picture unscaled and
// offers no choice.
struct CropGeometry {
  QSizeF picture;
  double d = 0;        // circle diameter
  double minZoom = 1;  // the whole picture fits inside the circle

  static CropGeometry of(QSizeF picture, QSizeF area);
  bool valid() const { return d > 0 && picture.width() > 0 && picture.height() > 0; }

  // zoom × gestureZoom held between the minimum and 4.
  double shownZoom(double zoom, double gestureZoom = 1) const;
  // Screen points per picture point at zoom z.
  double scale(double z) const;
  // Largest pan per axis at zoom z.
  QSizeF limit(double z) const;
  // `offset` held to ±limit(z) per axis.
  QPointF clamped(QPointF offset, double z) const;
  // The square under the circle in picture points (top-left origin) for the
  // shown zoom and offset; it reaches past the picture below zoom 1.
  QRectF cropRect(double z, QPointF offset) const;
};

// Whether the picture has an alpha channel.
bool hasAlpha(const QImage& image);
// The white square behind the picture shows for pictures with transparency
// and below zoom 1.
bool whiteBacking(const QImage& image, double z);

// The avatar for `crop` (picture points): a PNG from the ladder when the
// picture has transparency and one fits, else a 512 × 512 JPEG at 0.7 on
// white; nothing when encoding fails.
std::optional<QByteArray> avatarData(const QImage& image, QRectF crop);
// The first PNG of 512, 384, 256 and 192 pixels with at most 262,144 bytes.
std::optional<QByteArray> avatarPNG(const QImage& image, QRectF crop);
// A copy whose longer side is at most 2048 pixels, on white.
QImage normalizedForCropping(const QImage& image);

}  // namespace kandro::library
