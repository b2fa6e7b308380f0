// Re-encodes a video for sending: the first video track scaled to fit
// 1280 × 720 (720 × 1280 when it is stored upright) without enlarging, its
// display transform kept, and the first audio track as AAC, into an MPEG-4
// file indexed at its start. Nothing of the source's metadata (place,
// device, names) is carried over.
//
// Thread safety: no shared state; run off the main thread.
#pragma once

#include <QSize>
#include <QString>

namespace kandro::media {

inline constexpr int kExportLongSide = 1280;
inline constexpr int kExportShortSide = 720;

// The stored size of the export of a track stored at `natural`: within the
// box, aspect ratio kept, even sides, never larger than the source.
QSize exportSize(QSize natural);

// False when the source cannot be read or the export fails; a partial output
// may be left at `dest`.
bool exportVideo(const QString& source, const QString& dest);

// Another shape of export: the centre square of the picture as shown (the
// source's display transform applied to the pixels, so the export needs
// none) scaled to `squareSide` pixels, and pictures at a fixed `frameRate`
// (each output picture is the source picture on screen at its time).
struct SquareExport {
  int squareSide = 512;
  double frameRate = 30;
};
bool exportVideo(const QString& source, const QString& dest, const SquareExport& shape);

}  // namespace kandro::media
