#include "app/media/prep/video_frame_reader.h"

#include <QTransform>

#include "app/media/prep/av_support.h"
#include "app/media/prep/video_probe.h"

extern "C" {
#include <libavutil/imgutils.h>
}

namespace kandro::media {

struct VideoFrameReader::State {
  av::Input input;
  av::Codec decoder;
  int stream = -1;
  int maxPixelSize = 0;
  int turns = 0;
  double startSeconds = 0;
  av::Packet packet = av::newPacket();
  av::Frame decoded = av::newFrame();
  av::Scaler scaler;
  // The frame on screen at the last asked time, and the one read after it.
  // Pictures are made only of frames that are returned.
  av::Frame current = av::newFrame();
  double currentTime = 0;
  bool hasCurrent = false;
  av::Frame next = av::newFrame();
  double nextTime = 0;
  bool hasNext = false;
  bool ended = false;

  double secondsOf(const AVFrame& frame) const {
    int64_t pts = frame.best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE) pts = 0;
    const AVRational base = input->streams[stream]->time_base;
    return static_cast<double>(pts) * base.num / base.den - startSeconds;
  }

  std::optional<QImage> toImage(const AVFrame& frame) {
    QSize size(frame.width, frame.height);
    if (size.isEmpty()) return std::nullopt;
    // Turned sides swap, so bound the longer side whatever the turn.
    if (maxPixelSize > 0 && std::max(size.width(), size.height()) > maxPixelSize)
      size.scale(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio);
    size = size.expandedTo(QSize(1, 1));
    scaler.reset(sws_getCachedContext(
        scaler.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        size.width(), size.height(), AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!scaler) return std::nullopt;
    QImage image(size, QImage::Format_RGBA8888);
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    if (turns != 0) image = image.transformed(QTransform().rotate(90.0 * turns));
    return image;
  }

  void takeNext() {
    av_frame_unref(current.get());
    av_frame_move_ref(current.get(), next.get());
    currentTime = nextTime;
    hasCurrent = true;
    hasNext = false;
  }

  // Decodes the next frame into `next`; false at the end or on an error.
  bool readNext() {
    while (true) {
      const int received = avcodec_receive_frame(decoder.get(), decoded.get());
      if (received == 0) {
        nextTime = secondsOf(*decoded);
        av_frame_unref(next.get());
        av_frame_move_ref(next.get(), decoded.get());
        hasNext = true;
        return true;
      }
      if (received != AVERROR(EAGAIN)) return false;
      int read = 0;
      while ((read = av_read_frame(input.get(), packet.get())) >= 0 &&
             packet->stream_index != stream)
        av_packet_unref(packet.get());
      if (read < 0) {
        avcodec_send_packet(decoder.get(), nullptr);  // drain what is left
      } else {
        avcodec_send_packet(decoder.get(), packet.get());
        av_packet_unref(packet.get());
      }
    }
  }
};

VideoFrameReader::VideoFrameReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
VideoFrameReader::~VideoFrameReader() = default;

std::unique_ptr<VideoFrameReader> VideoFrameReader::open(const QString& path, int maxPixelSize) {
  auto state = std::make_unique<State>();
  state->input = av::openInput(path);
  if (!state->input) return nullptr;
  state->stream = av::firstStream(*state->input, AVMEDIA_TYPE_VIDEO);
  if (state->stream < 0) return nullptr;
  const AVStream& stream = *state->input->streams[state->stream];
  state->decoder = av::openDecoder(stream);
  if (!state->decoder) return nullptr;
  state->maxPixelSize = maxPixelSize;
  if (stream.start_time != AV_NOPTS_VALUE)
    state->startSeconds =
        static_cast<double>(stream.start_time) * stream.time_base.num / stream.time_base.den;
  if (const std::optional<MediaProbe> probe = probeMedia(path); probe && probe->video)
    state->turns = quarterTurns(probe->video->transform);
  return std::unique_ptr<VideoFrameReader>(new VideoFrameReader(std::move(state)));
}

std::optional<QImage> VideoFrameReader::frameAt(double seconds) {
  State& s = *state_;
  if (!s.hasCurrent) {
    if (!s.readNext()) return std::nullopt;
    s.takeNext();
  }
  // Step on while the frame after the current one starts no later than asked.
  while (!s.ended) {
    if (!s.hasNext && !s.readNext()) {
      s.ended = true;
      break;
    }
    if (s.nextTime > seconds) break;
    s.takeNext();
  }
  return s.toImage(*s.current);
}

std::optional<QImage> videoFrame(const QString& path, double seconds, int maxPixelSize) {
  const std::unique_ptr<VideoFrameReader> reader = VideoFrameReader::open(path, maxPixelSize);
  if (!reader) return std::nullopt;
  return reader->frameAt(seconds);
}

}  // namespace kandro::media
