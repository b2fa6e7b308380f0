#include "app/media/view/media_pictures.h"

#include "app/media/prep/image_helpers.h"
#include "app/media/prep/video_frame_reader.h"
#include "app/media/prep/video_preparation.h"

namespace kandro::media {

std::optional<QImage> thumbnailImage(const QString& path, int maxPixel) {
  if (path.isEmpty()) return std::nullopt;
  return downsampledImageFromFile(path, maxPixel);
}

std::optional<QImage> videoFrameImage(const QString& path, int at) {
  if (path.isEmpty() || at < 1) return std::nullopt;
  // The poster time of sent videos, so that both ends show the same frame.
  return videoFrame(path, kPosterSeconds, at);
}

}  // namespace kandro::media
