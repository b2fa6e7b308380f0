// Video preparation: a video the user sends becomes a file in its media
// folder with the `MediaPayload` that describes it, or is refused.
//
//   short clip (<= 30 s, 1..8,000,000 bytes, silent or sent as a GIF)
//       -> Media/gif/<id>.<source extension, or mp4>   copied unchanged, kind "gif"
//   anything else up to 180 s
//       -> Media/video/<id>.mp4   re-encoded at 1280 × 720, kind "video"
//
// Longer videos fail with `tooLong` before any work; an export over
// 50,000,000 bytes is removed and fails with `tooLarge`; anything that is no
// readable video fails with `unreadable`. The source is never changed.
//
// Thread safety: blocking and without shared state; run off the main thread.
// Calls with different identifiers may run at the same time.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "app/media/prep/media_preparation.h"
#include "app/media/prep/video_probe.h"

namespace kandro::media {

inline constexpr double kClipMaxSeconds = 30.0;
inline constexpr std::int64_t kClipMaxBytes = 8'000'000;
inline constexpr double kVideoMaxSeconds = 180.0;
inline constexpr std::int64_t kVideoMaxBytes = 50'000'000;
inline constexpr double kPosterSeconds = 0.1;
inline constexpr int kPosterMaxPixels = 256;

struct VideoLimits {
  std::int64_t maxExportBytes = kVideoMaxBytes;
};

PrepareResult prepareVideo(const QString& source, const QString& identifier, bool treatAsGIF,
                           const VideoLimits& limits = {});

// The clip path alone: the prepared clip, or nothing when the video does not
// qualify or its copy fails.
std::optional<PreparedMedia> prepareClipAsGIF(const VideoTrackInfo& track, double durationSeconds,
                                              bool hasAudio, const QString& source,
                                              const QString& identifier, bool treatAsGIF);

}  // namespace kandro::media
