// Animated pictures made small enough for a profile picture or profile
// media: a GIF re-encoded with fewer and smaller frames, the start of a video
// turned into a GIF, and a list of sizes tried from large to small until the
// result fits in 1 MiB.
//
// Outputs repeat without end. Long animations are thinned by a whole-number
// stride so the whole of them fits in `maxFrames`, and are cut after 10 s;
// videos give one frame every 0.1 s of their first 10 s. Every failure gives
// nothing; a frame that cannot be made is left out and the rest is written.
//
// Thread safety: no shared state; any number may run at once on any thread.
// `gifFromVideo` blocks while it decodes: keep it off the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kandro::media {

inline constexpr double kGifMinDelay = 0.02;
inline constexpr double kGifDefaultDelay = 0.1;
inline constexpr double kGifMaxSeconds = 10.0;
inline constexpr double kGifVideoStep = 0.1;
inline constexpr qsizetype kGifSizeBudget = 1'048'576;

struct GifFrame {
  QImage image;
  double delay = kGifDefaultDelay;  // seconds
};

// A frame's delay in seconds from the stored one in milliseconds: below
// 0.02 s (or none) it is 0.1 s.
double frameDelay(int storedMilliseconds);

// The frames in order with their delays (whole hundredths of a second, as
// GIF stores them), looping for ever; nothing for no frames.
std::optional<QByteArray> writeGIF(const std::vector<GifFrame>& frames);

// The picture in `data` (any format; a still gives one frame) with frames no
// larger than `maxPixelSize` and at most `maxFrames` of them.
std::optional<QByteArray> reencodeGIF(const QByteArray& data, int maxPixelSize, int maxFrames);

// The first of `sizes` (largest first) whose re-encoding has at most
// 1,048,576 bytes; nothing when none does, when the list is empty, or at once
// when a re-encoding fails.
std::optional<QByteArray> fitGIF(const QByteArray& data, int maxFrames,
                                 const std::vector<int>& sizes);

// How many frames a video of `durationSeconds` gives: one per 0.1 s of at
// most its first 10 s, at most `maxFrames`, at least one.
int videoGifFrameCount(double durationSeconds, int maxFrames);

// The start of the video at `path` as a GIF; nothing when it cannot be read,
// has no length, or no frame could be made.
std::optional<QByteArray> gifFromVideo(const QString& path, int maxPixelSize, int maxFrames);

}  // namespace kandro::media
