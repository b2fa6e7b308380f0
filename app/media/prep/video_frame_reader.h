// Pictures of a video's first video track at chosen times, upright (the
// track's transform applied) and within a bound. The frame for a time is the
// one on screen at that time: the last frame starting at or before it (the
// first frame for times before it).
//
// Frames are decoded in order from the start, so times must be asked in
// rising order; a reader serves one pass.
//
// Thread safety: one reader per thread; readers are independent.
#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QString>

namespace kandro::media {

class VideoFrameReader {
 public:
  // Nothing when the file has no decodable video track.
  static std::unique_ptr<VideoFrameReader> open(const QString& path, int maxPixelSize);
  ~VideoFrameReader();

  // The picture shown at `seconds` from the start (the last frame when the
  // track ends earlier); nothing when no frame can be decoded.
  std::optional<QImage> frameAt(double seconds);

 private:
  struct State;
  explicit VideoFrameReader(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The picture shown at `seconds` within `maxPixelSize`, or nothing.
std::optional<QImage> videoFrame(const QString& path, double seconds, int maxPixelSize);

}  // namespace kandro::media
