// The crop step of a post's picture: the shapes the frame can take, the frame
// inside the picture area, how the picture is placed under it (the scale at
// which it covers the frame, the insets that let it scroll exactly as far as
// the frame's edges, the centring scroll), the part of the picture under the
// frame for a scroll and zoom, and the JPEG written from that part.
//
// Scroll origins are in the picture's placed units (picture points times the
// cover scale), as a scroll view's clip bounds; view points are the area's,
// origin at its top left.
//
// Thread safety: pure functions; `writeCrop` touches only its new file.
#pragma once

#include <array>
#include <optional>

#include <QImage>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace kandro::library {

inline constexpr double kPostCropMinZoom = 1.0;
inline constexpr double kPostCropMaxZoom = 5.0;
inline constexpr double kPostCropMargin = 16;  // at least this to each edge of the area
inline constexpr double kPostCropJpegQuality = 0.9;

// One choice of the shape picker: the frame's width over its height, none
// for the picture's own proportions.
struct PostCropShape {
  const char* label;
  std::optional<double> ratio;
};
inline constexpr std::array<PostCropShape, 5> kPostCropShapes{{{"Original", std::nullopt},
                                                               {"1:1", 1.0},
                                                               {"4:3", 4.0 / 3.0},
                                                               {"3:4", 0.75},
                                                               {"16:9", 16.0 / 9.0}}};

// The frame's ratio for shape `shape` (an index of the table; anything else
// counts as "Original"); "Original" gives the picture's width over its
// height, 1 for a picture without area.
double postCropRatio(int shape, QSizeF picture);

// The frame of ratio `ratio` fitted into `area` less the margin on each side
// and centred in the whole area. Empty (not wider than 0) when the area is
// too small.
QRectF postCropFrame(QSizeF area, double ratio);

// Where the picture goes at zoom 1 under `frame` in an area of `bounds`.
struct PostCropPlacement {
  double cover = 1;  // smallest scale at which the picture covers the frame
  QMarginsF insets;  // scroll room: the frame's distance to each edge
  QPointF origin;    // the scroll that centres the picture under the frame
};
PostCropPlacement postCropPlacement(QSizeF picture, QRectF frame, QSizeF bounds);

// The part of the picture under `frame` (picture points, not rounded) at
// zoom `magnification` scrolled to `origin`.
QRectF postCropRect(QRectF frame, double cover, double magnification, QPointF origin);

// `magnification` held between 1 and 5.
double postCropZoom(double magnification);

// The scroll origin after zooming from `from` to `to` around the view point
// `at`, so that the picture point under `at` stays there, held to the scroll
// room at zoom `to`.
QPointF postCropZoomedOrigin(const PostCropPlacement& placement, QSizeF picture, QRectF frame,
                             double from, double to, QPointF origin, QPointF at);
// `origin` held to the scroll room of a picture placed at `placement` and
// zoomed by `magnification`.
QPointF postCropHeldOrigin(const PostCropPlacement& placement, QSizeF picture, QRectF frame,
                           double magnification, QPointF origin);

// A new file "post-crop-<UUID>.jpg" in the private temporary folder holding
// `rect` of `image` one point to one pixel: the rectangle's size rounded
// (halves away from zero), opaque white behind the picture and wherever the
// rectangle leaves it, JPEG at 0.9. Nothing when the rounded size is below
// one pixel, the encoding yields no bytes or the file cannot be written (no
// partial file is left).
std::optional<QString> writeCrop(const QImage& image, QRectF rect);

}  // namespace kandro::library
