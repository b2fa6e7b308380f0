#include "app/notes/video_note_export.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/media/prep/media_folders.h"
#include "app/media/prep/video_export.h"
#include "app/media/prep/video_frame_reader.h"
#include "app/media/prep/video_preparation.h"
#include "app/media/prep/video_probe.h"

namespace kandro::notes {

media::PrepareResult exportVideoNote(const QString& source, const QString& id,
                                     const QString& folder) {
  const std::optional<media::MediaProbe> probe = media::probeMedia(source);
  if (!probe || !probe->video) return media::MediaProcessingError::unreadable();
  const double seconds = probe->durationSeconds;
  if (!std::isfinite(seconds) || seconds > kVideoNoteMaxSeconds) {
    return media::MediaProcessingError::unreadable();
  }
  const QString dir =
      folder.isEmpty() ? media::mediaDirectory(QStringLiteral("video_note")) : folder;
  QDir().mkpath(dir);
  const QString out = dir + QLatin1Char('/') + id + QStringLiteral(".mp4");
  QFile::remove(out);
  if (!media::exportVideo(source, out, media::SquareExport{kVideoNoteSide, kVideoNoteFrameRate})) {
    QFile::remove(out);
    return media::MediaProcessingError::unreadable();
  }
  QFile::remove(source);

  media::PreparedMedia note;
  note.fileURL = out;
  note.payload.fileId = id.toStdString();
  note.payload.type = "video_note";
  note.payload.mime = "video/mp4";
  note.payload.size = QFileInfo(out).size();
  note.payload.w = kVideoNoteSide;
  note.payload.h = kVideoNoteSide;
  note.payload.durationMs = static_cast<int64_t>(seconds * 1000);
  if (const auto poster = media::videoFrame(out, media::kPosterSeconds, media::kPosterMaxPixels)) {
    note.payload.thumb = media::thumbnailBase64(*poster);
  }
  return note;
}

}  // namespace kandro::notes
