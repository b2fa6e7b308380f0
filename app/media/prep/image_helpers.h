// Pictures into bitmaps and encoded bytes: the one bounded decoder behind
// every thumbnail and downscale of the app, the JPEG and PNG encoders, and
// drawing a picture into an exact canvas.
//
// Decoding applies the picture's orientation (EXIF and the like), so results
// are upright, and scales in the decoder from the size in the file's header
// (a JPEG is decoded at a fraction of its size, never in full first). It never
// enlarges. Only the first picture of a multi-picture file is decoded.
//
// Thread safety: pure functions; QImage values may move between threads.
#pragma once

#include <optional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QSizeF>

class QIODevice;

namespace kandro::media {

// The first picture of `device` (an open, readable device) scaled so that its
// longer side is at most `maxPixelSize`, upright; nothing when it is not a
// picture or the bound is below 1.
std::optional<QImage> downsampledImage(QIODevice* device, double maxPixelSize);
// The same from encoded bytes and from a file.
std::optional<QImage> downsampledImage(const QByteArray& data, double maxPixelSize);
std::optional<QImage> downsampledImageFromFile(const QString& path, double maxPixelSize);

// One JPEG at `quality` (0 smallest to 1 best); nothing for a null picture or
// a failed encoding. Transparency is dropped.
std::optional<QByteArray> jpegData(const QImage& image, double quality);
// One PNG, default options.
std::optional<QByteArray> pngData(const QImage& image);

// A new canvas of `size` (fractions dropped) in 8-bit RGBA, `fill` behind (or
// transparent), with `image` scaled into `rect`, measured from the top left;
// what falls outside the canvas is cut off. A null picture when the size is
// not positive.
QImage rendered(const QImage& image, QSizeF size, QRectF rect, std::optional<QColor> fill);

}  // namespace kandro::media
