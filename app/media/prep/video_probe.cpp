#include "app/media/prep/video_probe.h"

#include <cmath>

#include "app/media/prep/av_support.h"

extern "C" {
#include <libavutil/display.h>
}

namespace kandro::media {
namespace {

double seconds(int64_t value, AVRational base) {
  return static_cast<double>(value) * base.num / base.den;
}

}  // namespace

TrackTransform transformOf(const AVStream& stream) {
  const auto* matrix = reinterpret_cast<const int32_t*>(
      av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
  if (!matrix) return {};
  constexpr double kOne = 65536.0;  // 16.16 fixed point
  return {matrix[0] / kOne, matrix[1] / kOne, matrix[3] / kOne, matrix[4] / kOne};
}

std::optional<MediaProbe> probeMedia(const QString& path) {
  const av::Input input = av::openInput(path);
  if (!input) return std::nullopt;
  MediaProbe probe;
  double longest = 0;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    const AVStream* stream = input->streams[i];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
      longest = std::max(longest, seconds(stream->duration, stream->time_base));
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) probe.hasAudio = true;
  }
  if (longest <= 0 && input->duration != AV_NOPTS_VALUE)
    longest = seconds(input->duration, AVRational{1, AV_TIME_BASE});
  probe.durationSeconds = longest;
  const int index = av::firstStream(*input, AVMEDIA_TYPE_VIDEO);
  if (index >= 0) {
    const AVStream& stream = *input->streams[index];
    probe.video =
        VideoTrackInfo{QSize(stream.codecpar->width, stream.codecpar->height), transformOf(stream)};
  }
  return probe;
}

QSize videoDisplaySize(const VideoTrackInfo& track) {
  const double w = track.naturalSize.width(), h = track.naturalSize.height();
  const TrackTransform& t = track.transform;
  // The rectangle's corners go to 0, (a·w, b·w), (c·h, d·h) and their sum, so
  // the bounding box is |a|·w + |c|·h wide and |b|·w + |d|·h high.
  return QSize(static_cast<int>(std::round(std::abs(t.a) * w + std::abs(t.c) * h)),
               static_cast<int>(std::round(std::abs(t.b) * w + std::abs(t.d) * h)));
}

int quarterTurns(const TrackTransform& t) {
  // The matrix turns counter-clockwise in the file's terms; a picture is
  // shown upright by the same angle clockwise on a screen whose y axis points
  // down.
  const double degrees = std::atan2(t.b, t.a) * 180.0 / M_PI;
  const int turns = static_cast<int>(std::lround(degrees / 90.0));
  return ((turns % 4) + 4) % 4;
}

}  // namespace kandro::media
