// What the video code needs to know of a media file before it touches its
// frames: the length, whether it has sound, and the first video track's
// stored size with the transform a player applies to show it upright.
//
// Thread safety: free functions without shared state, safe from any thread.
#pragma once

#include <optional>

#include <QSize>
#include <QString>

struct AVStream;

namespace kandro::media {

// A 2-D transform of a track, x' = a·x + c·y, y' = b·x + d·y (the stored
// display matrix without its translation). Identity when the file has none.
struct TrackTransform {
  double a = 1, b = 0, c = 0, d = 1;
};

struct VideoTrackInfo {
  QSize naturalSize;  // as stored, before the transform
  TrackTransform transform;
};

struct MediaProbe {
  // The longest track's length in seconds; not finite or <= 0 when unknown.
  double durationSeconds = 0;
  bool hasAudio = false;
  std::optional<VideoTrackInfo> video;  // the first video track
};

// The stream's display transform; identity when it has none.
TrackTransform transformOf(const AVStream& stream);

// Nothing when the file cannot be opened as media.
std::optional<MediaProbe> probeMedia(const QString& path);

// The track's size as shown: the transform applied to the rectangle of the
// natural size, absolute width and height rounded half away from zero.
QSize videoDisplaySize(const VideoTrackInfo& track);

// The transform's quarter turns clockwise on screen (0..3), for turning a
// decoded picture upright.
int quarterTurns(const TrackTransform& transform);

}  // namespace kandro::media
