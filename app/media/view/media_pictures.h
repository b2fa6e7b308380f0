// Bounded pictures of stored media files: the still of a picture file and
// the poster frame of a video, small enough to show. Neither caches; callers
// keep the result.
//
// Thread safety: pure functions that block while they decode; run them off
// the GUI thread. QImage values may move between threads.
#pragma once

#include <optional>

#include <QImage>
#include <QString>

namespace kandro::media {

// Longest side of the pictures of bubbles and of the viewer.
inline constexpr int kBubblePixels = 720;
inline constexpr int kViewerPixels = 2560;

// The first picture of the file, upright, its longest side at most
// `maxPixel` (never enlarged); nothing for a file that is no picture (a video
// included) or cannot be read.
std::optional<QImage> thumbnailImage(const QString& path, int maxPixel);

// The frame of the video's first video track shown at 0.1 s, turned upright
// by the track's display matrix and fitted in an `at` by `at` square with its
// aspect ratio kept; nothing on any failure. `at` is a size, not a time.
std::optional<QImage> videoFrameImage(const QString& path, int at);

}  // namespace kandro::media
