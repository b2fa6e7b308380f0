#include "app/media/prep/video_preparation.h"

#include <cmath>

#include <QFile>
#include <QFileInfo>

#include "app/media/prep/media_folders.h"
#include "app/media/prep/video_export.h"
#include "app/media/prep/video_frame_reader.h"
#include "app/platform/owner_only_file.h"

namespace kandro::media {
namespace {

std::int64_t millis(double seconds) { return static_cast<std::int64_t>(seconds * 1000); }

std::optional<std::string> posterThumb(const QString& video) {
  const std::optional<QImage> poster = videoFrame(video, kPosterSeconds, kPosterMaxPixels);
  return poster ? thumbnailBase64(*poster) : std::nullopt;
}

store::MediaPayload videoPayload(const QString& identifier, const char* type, std::int64_t size,
                                 QSize wh, double durationSeconds, const QString& posterSource) {
  store::MediaPayload p;
  p.fileId = identifier.toStdString();
  p.type = type;
  p.mime = "video/mp4";
  p.size = size;
  p.w = wh.width();
  p.h = wh.height();
  p.durationMs = millis(durationSeconds);
  p.thumb = posterThumb(posterSource);
  return p;
}

}  // namespace

std::optional<PreparedMedia> prepareClipAsGIF(const VideoTrackInfo& track, double durationSeconds,
                                              bool hasAudio, const QString& source,
                                              const QString& identifier, bool treatAsGIF) {
  const QFileInfo info(source);
  if (!info.exists() || info.size() < 1 || info.size() > kClipMaxBytes) return std::nullopt;
  if (durationSeconds > kClipMaxSeconds) return std::nullopt;
  if (!treatAsGIF && hasAudio) return std::nullopt;
  const QString extension =
      info.suffix().isEmpty() ? QStringLiteral("mp4") : info.suffix().toLower();
  const QString dest =
      mediaDirectory("gif") + QLatin1Char('/') + identifier + QLatin1Char('.') + extension;
  QFile::remove(dest);
  if (!app::copyToOwnerOnlyFile(source, dest)) return std::nullopt;
  // The stored size as it is: a clip is shown as its own file.
  const QSize natural(std::abs(track.naturalSize.width()), std::abs(track.naturalSize.height()));
  return PreparedMedia{
      dest, videoPayload(identifier, "gif", info.size(), natural, durationSeconds, dest)};
}

PrepareResult prepareVideo(const QString& source, const QString& identifier, bool treatAsGIF,
                           const VideoLimits& limits) {
  const std::optional<MediaProbe> probe = probeMedia(source);
  if (!probe || !std::isfinite(probe->durationSeconds) || probe->durationSeconds <= 0 ||
      !probe->video)
    return MediaProcessingError::unreadable();
  const double duration = probe->durationSeconds;
  if (std::optional<PreparedMedia> clip = prepareClipAsGIF(*probe->video, duration, probe->hasAudio,
                                                           source, identifier, treatAsGIF))
    return std::move(*clip);

  if (duration > kVideoMaxSeconds)
    return MediaProcessingError::tooLong(static_cast<std::int64_t>(duration));
  const QString dest = mediaDirectory("video") + QLatin1Char('/') + identifier + ".mp4";
  QFile::remove(dest);
  if (!exportVideo(source, dest)) return MediaProcessingError::unreadable();
  const QFileInfo output(dest);
  const std::int64_t size = output.exists() ? output.size() : 0;
  if (size > limits.maxExportBytes) {
    QFile::remove(dest);
    return MediaProcessingError::tooLarge(size);
  }
  const std::optional<MediaProbe> exported = probeMedia(dest);
  const VideoTrackInfo& track = exported && exported->video ? *exported->video : *probe->video;
  return PreparedMedia{
      dest, videoPayload(identifier, "video", size, videoDisplaySize(track), duration, dest)};
}

}  // namespace kandro::media
