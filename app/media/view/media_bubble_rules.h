// How a media bubble is sized and what it shows over its picture: the size
// from the stored dimensions, the duration badge of videos, the control of
// the state layer and what a click does.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>

#include <QSizeF>
#include <QString>

namespace kandro::media {

// The bubble's size in points: `fixedSize` when given; 140 by 140 for a
// sticker; else 240 wide and as high as the aspect ratio asks, between 120
// and 320. Missing dimensions count as 4 by 3, dimensions below 1 as 1.
QSizeF bubbleSize(const QString& type, std::optional<std::int64_t> width,
                  std::optional<std::int64_t> height,
                  std::optional<QSizeF> fixedSize = std::nullopt);

// Width over height for a bubble that takes the width offered, between 0.75
// and 3.0 (the same defaults for missing dimensions).
double fillAspectRatio(std::optional<std::int64_t> width, std::optional<std::int64_t> height);

// "m:ss" of a duration in milliseconds (65000 gives "1:05", an hour
// "60:00"); whole seconds, truncated.
QString durationText(std::int64_t ms);

// Videos with a duration above zero carry the badge; nothing else does.
bool showsDurationBadge(const QString& type, std::optional<std::int64_t> durationMs);

struct MediaState {
  QString type;
  // Transfer progress while one runs.
  std::optional<double> progress;
  bool expired = false;
  bool uploadFailed = false;
  bool spoiler = false;
  // The spoiler's uncovering, 0 covered to 1 uncovered.
  double reveal = 0;
  // The media file is on this device.
  bool present = false;
};

// The control of the state layer, the first that applies in this order.
enum class MediaControl {
  progressRing,
  // "No longer available": expired, and the file is not here.
  unavailable,
  retry,
  download,
  play,
  none,
};
MediaControl mediaControl(const MediaState& s);

// What a click on the bubble does.
enum class MediaClick {
  // Uncover a covered spoiler; nothing else happens on that click.
  reveal,
  nothing,
  retry,
  // Open the viewer (after the played notice).
  open,
  download,
};
MediaClick mediaClick(const MediaState& s);

// The arc of the progress ring: at least 2 % so that a start shows, at most
// the whole circle.
double ringFraction(double progress);

// Names for the views: "progressRing", "unavailable", "retry", "download",
// "play", "none"; and "reveal", "nothing", "retry", "open", "download".
QString mediaControlName(MediaControl control);
QString mediaClickName(MediaClick click);

}  // namespace kandro::media
