// Writes an MPEG-4 file of one H.264 video track (openh264) and optionally
// one AAC audio track (FFmpeg's encoder), indexed at the start of the file
// for playback while it downloads, with no metadata beyond what playing
// needs. The video track may carry a display transform (a turned phone
// video stays turned the way it was filmed).
//
// Video frames are YUV 4:2:0 of the writer's size with times in
// `timeBase`; audio is planar float at the writer's rate and channels, fed
// in any amounts. Nothing is usable until `finish()` returned true; a writer
// dropped before that leaves a partial file.
//
// Thread safety: one writer per thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include <QSize>
#include <QString>

struct AVFrame;

namespace kandro::media {

struct Mp4WriterSettings {
  QSize size;               // even width and height
  int timeBaseDen = 90000;  // video times count 1/timeBaseDen seconds
  double frameRate = 30;
  std::int64_t videoBitRate = 4'000'000;
  // The display matrix of the video track (9 values, 16.16 / 2.30 fixed).
  std::optional<std::array<std::int32_t, 9>> displayMatrix;
  int audioSampleRate = 0;  // 0: no audio track
  int audioChannels = 0;    // 1 or 2
};

class Mp4Writer {
 public:
  static std::unique_ptr<Mp4Writer> create(const QString& path, const Mp4WriterSettings& settings);
  ~Mp4Writer();

  // One picture (YUV420P, the writer's size) shown from `pts` for `duration`.
  bool writeVideo(const AVFrame& picture, std::int64_t pts, std::int64_t duration);
  // `count` samples per channel, one plane per channel.
  bool writeAudio(const float* const* planes, int count);
  bool finish();

 private:
  struct State;
  explicit Mp4Writer(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace kandro::media
