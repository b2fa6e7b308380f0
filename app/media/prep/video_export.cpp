#include "app/media/prep/video_export.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "app/media/prep/av_support.h"
#include "app/media/prep/mp4_writer.h"
#include "app/media/prep/video_probe.h"

namespace kandro::media {
namespace {

constexpr int kTimeBase = 90000;
constexpr double kDefaultFrameRate = 30;
constexpr std::int64_t kBitRateAt720p = 4'000'000;

// Down to an even number (4:2:0 pictures); the tiny allowance keeps a side
// that is whole in exact arithmetic from losing two pixels to rounding.
int even(double value) { return std::max(2, static_cast<int>(std::floor(value / 2 + 1e-6)) * 2); }

double frameRateOf(const AVStream& stream) {
  for (const AVRational rate : {stream.avg_frame_rate, stream.r_frame_rate})
    if (rate.num > 0 && rate.den > 0) return std::clamp(av_q2d(rate), 1.0, 60.0);
  return kDefaultFrameRate;
}

int audioRateFor(const AVCodec& aac, int source) {
  int best = 48000;
  if (!aac.supported_samplerates) return source > 0 ? source : best;
  for (const int* rate = aac.supported_samplerates; *rate; ++rate)
    if (*rate == source) return source;
  return best;
}

// How a square picture is turned upright: the pixel at (X, Y) of the upright
// square, counted from its centre, is read at (a·X + b·Y, c·X + d·Y) of the
// stored one. Only quarter turns and mirrors move pixels exactly; any other
// transform leaves the picture as stored.
struct SquareTurn {
  int a = 1, b = 0, c = 0, d = 1;

  static SquareTurn of(const TrackTransform& t) {
    const double scale = std::hypot(t.a, t.b);
    if (!(scale > 0)) return {};
    // The display matrix maps stored to shown; its inverse, for a turn or a
    // mirror, is its transpose.
    const SquareTurn turn{
        static_cast<int>(std::lround(t.a / scale)), static_cast<int>(std::lround(t.b / scale)),
        static_cast<int>(std::lround(t.c / scale)), static_cast<int>(std::lround(t.d / scale))};
    const bool exact = std::abs(turn.a) + std::abs(turn.b) == 1 &&
                       std::abs(turn.c) + std::abs(turn.d) == 1 &&
                       std::abs(turn.a) + std::abs(turn.c) == 1;
    return exact ? turn : SquareTurn{};
  }
  bool identity() const { return a == 1 && b == 0 && c == 0 && d == 1; }

  // Copies the n × n plane `from` turned into `to`.
  void apply(const uint8_t* from, int fromStride, uint8_t* to, int toStride, int n) const {
    const int last = n - 1;
    for (int y = 0; y < n; ++y) {
      uint8_t* line = to + static_cast<ptrdiff_t>(y) * toStride;
      const int cy = 2 * y - last;
      for (int x = 0; x < n; ++x) {
        const int cx = 2 * x - last;
        const int sx = (a * cx + b * cy + last) / 2;
        const int sy = (c * cx + d * cy + last) / 2;
        line[x] = from[static_cast<ptrdiff_t>(sy) * fromStride + sx];
      }
    }
  }
};

// Turns decoded frames into pictures of the export: scaled, with times from
// the stream's start, each written once the next one fixes its duration.
class VideoSink {
 public:
  // `fixedRate` > 0: pictures at that rate instead of the source's times;
  // `square`: the centre square of each source picture, turned upright by
  // `turn`.
  VideoSink(Mp4Writer& writer, QSize size, AVRational base, int64_t start, double rate,
            double fixedRate = 0, bool square = false, SquareTurn turn = {})
      : writer_(writer),
        size_(size),
        base_(base),
        start_(start),
        frameTicks_(std::max<int64_t>(1, std::llround(kTimeBase / rate))),
        fixedTicks_(fixedRate > 0 ? std::max<int64_t>(1, std::llround(kTimeBase / fixedRate)) : 0),
        square_(square),
        turn_(turn) {}

  bool take(const AVFrame& decoded) {
    av::Frame croppedRef;
    const AVFrame* source = &decoded;
    if (square_) {
      croppedRef.reset(av_frame_clone(&decoded));
      if (!croppedRef) return false;
      const int side = std::min(decoded.width, decoded.height) & ~1;
      croppedRef->crop_left = static_cast<size_t>((decoded.width - side) / 2);
      croppedRef->crop_right = static_cast<size_t>(decoded.width - side) - croppedRef->crop_left;
      croppedRef->crop_top = static_cast<size_t>((decoded.height - side) / 2);
      croppedRef->crop_bottom = static_cast<size_t>(decoded.height - side) - croppedRef->crop_top;
      if (av_frame_apply_cropping(croppedRef.get(), AV_FRAME_CROP_UNALIGNED) < 0) return false;
      source = croppedRef.get();
    }
    const AVFrame& frame = *source;
    scaler_.reset(sws_getCachedContext(
        scaler_.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
        size_.width(), size_.height(), AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!scaler_) return false;
    av::Frame picture = av::newFrame();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = size_.width();
    picture->height = size_.height();
    if (av_frame_get_buffer(picture.get(), 0) < 0) return false;
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, picture->data,
              picture->linesize);
    if (square_ && !turn_.identity() && !(picture = turned(*picture))) return false;
    int64_t pts = frame.best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame.best_effort_timestamp;
    pts = av_rescale_q(pts - start_, base_, AVRational{1, kTimeBase});
    if (pending_ && pts <= pendingPts_)
      pts = pendingPts_ + frameTicks_;  // out-of-order or repeated times
    const int64_t ownDuration =
        frame.pkt_duration > 0 ? av_rescale_q(frame.pkt_duration, base_, AVRational{1, kTimeBase})
                               : frameTicks_;
    if (pending_ && !writePending(pts)) return false;
    pending_ = std::move(picture);
    pendingPts_ = pts;
    pendingDuration_ = ownDuration;
    return true;
  }

  bool finish() { return !pending_ || writePending(pendingPts_ + pendingDuration_); }

 private:
  Mp4Writer& writer_;
  QSize size_;
  AVRational base_;
  int64_t start_;
  // Writes the pending picture for its time up to `until`: once at its own
  // time, or at a fixed rate for every tick it is on screen.
  bool writePending(int64_t until) {
    if (fixedTicks_ == 0) return writer_.writeVideo(*pending_, pendingPts_, until - pendingPts_);
    for (; nextTick_ * fixedTicks_ < until; ++nextTick_) {
      if (!writer_.writeVideo(*pending_, nextTick_ * fixedTicks_, fixedTicks_)) return false;
    }
    return true;
  }

  // The square picture turned upright; null when no frame could be made.
  av::Frame turned(const AVFrame& picture) const {
    av::Frame out = av::newFrame();
    out->format = picture.format;
    out->width = picture.width;
    out->height = picture.height;
    if (av_frame_get_buffer(out.get(), 0) < 0) return nullptr;
    turn_.apply(picture.data[0], picture.linesize[0], out->data[0], out->linesize[0],
                picture.width);
    for (int plane = 1; plane < 3; ++plane)
      turn_.apply(picture.data[plane], picture.linesize[plane], out->data[plane],
                  out->linesize[plane], picture.width / 2);
    return out;
  }

  int64_t frameTicks_;
  int64_t fixedTicks_;
  bool square_;
  SquareTurn turn_;
  int64_t nextTick_ = 0;
  av::Scaler scaler_;
  av::Frame pending_;
  int64_t pendingPts_ = 0;
  int64_t pendingDuration_ = 0;
};

class AudioSink {
 public:
  AudioSink(Mp4Writer& writer, int rate, int channels)
      : writer_(writer), rate_(rate), channels_(channels) {}

  bool take(const AVFrame* frame) {
    if (!resampler_ && frame) {
      AVChannelLayout in{};
      if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&in, frame->ch_layout.nb_channels);
      else if (av_channel_layout_copy(&in, &frame->ch_layout) < 0)
        return false;
      AVChannelLayout out{};
      av_channel_layout_default(&out, channels_);
      SwrContext* raw = nullptr;
      const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_FLTP, rate_, &in,
                                           static_cast<AVSampleFormat>(frame->format),
                                           frame->sample_rate, 0, nullptr);
      av_channel_layout_uninit(&in);
      av_channel_layout_uninit(&out);
      resampler_.reset(raw);
      if (made < 0 || swr_init(resampler_.get()) < 0) return false;
    }
    if (!resampler_) return true;  // drained before any sound arrived
    const int inCount = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(resampler_.get(), inCount);
    if (room <= 0) return true;
    for (auto& plane : planes_) plane.resize(static_cast<size_t>(room));
    uint8_t* out[2] = {reinterpret_cast<uint8_t*>(planes_[0].data()),
                       reinterpret_cast<uint8_t*>(planes_[1].data())};
    const int made =
        swr_convert(resampler_.get(), out, room,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inCount);
    if (made < 0) return false;
    const float* planes[2] = {planes_[0].data(), planes_[1].data()};
    return made == 0 || writer_.writeAudio(planes, made);
  }

 private:
  Mp4Writer& writer_;
  int rate_;
  int channels_;
  av::Resampler resampler_;
  std::array<std::vector<float>, 2> planes_;
};

// Sends one packet (or the end, for null) and hands every frame that comes
// out to `take`.
template <typename Take>
bool decode(AVCodecContext& decoder, const AVPacket* packet, AVFrame& frame, Take&& take) {
  if (avcodec_send_packet(&decoder, packet) < 0 && packet) return false;
  while (true) {
    const int got = avcodec_receive_frame(&decoder, &frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    const bool ok = take(frame);
    av_frame_unref(&frame);
    if (!ok) return false;
  }
}

}  // namespace

QSize exportSize(QSize natural) {
  if (natural.isEmpty()) return {};
  const bool upright = natural.height() > natural.width();
  const QSize box =
      upright ? QSize(kExportShortSide, kExportLongSide) : QSize(kExportLongSide, kExportShortSide);
  const double scale = std::min({1.0, static_cast<double>(box.width()) / natural.width(),
                                 static_cast<double>(box.height()) / natural.height()});
  return QSize(std::min(even(natural.width() * scale), box.width()),
               std::min(even(natural.height() * scale), box.height()));
}

namespace {

bool exportWith(const QString& source, const QString& dest,
                const std::optional<SquareExport>& square) {
  const av::Input input = av::openInput(source);
  if (!input) return false;
  const int videoIndex = av::firstStream(*input, AVMEDIA_TYPE_VIDEO);
  if (videoIndex < 0) return false;
  const AVStream& videoStream = *input->streams[videoIndex];
  const av::Codec videoDecoder = av::openDecoder(videoStream);
  if (!videoDecoder) return false;
  const int audioIndex = av::firstStream(*input, AVMEDIA_TYPE_AUDIO);
  av::Codec audioDecoder;
  if (audioIndex >= 0) {
    audioDecoder = av::openDecoder(*input->streams[audioIndex]);
    if (!audioDecoder) return false;
  }

  Mp4WriterSettings settings;
  settings.size =
      square ? QSize(square->squareSide, square->squareSide)
             : exportSize(QSize(videoStream.codecpar->width, videoStream.codecpar->height));
  if (settings.size.isEmpty() || videoStream.codecpar->width <= 0 ||
      videoStream.codecpar->height <= 0)
    return false;
  settings.timeBaseDen = kTimeBase;
  settings.frameRate = square ? square->frameRate : frameRateOf(videoStream);
  settings.videoBitRate =
      std::max<int64_t>(250'000, kBitRateAt720p * settings.size.width() * settings.size.height() /
                                     (kExportLongSide * kExportShortSide));
  const uint8_t* matrix =
      square ? nullptr : av_stream_get_side_data(&videoStream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
  if (matrix) {
    std::array<std::int32_t, 9> values{};
    std::memcpy(values.data(), matrix, sizeof(values));
    settings.displayMatrix = values;
  }
  if (audioDecoder) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!aac) return false;
    settings.audioSampleRate = audioRateFor(*aac, audioDecoder->sample_rate);
    settings.audioChannels = std::clamp(audioDecoder->ch_layout.nb_channels, 1, 2);
  }
  const std::unique_ptr<Mp4Writer> writer = Mp4Writer::create(dest, settings);
  if (!writer) return false;

  const int64_t start = videoStream.start_time == AV_NOPTS_VALUE ? 0 : videoStream.start_time;
  VideoSink video(*writer, settings.size, videoStream.time_base, start, settings.frameRate,
                  square ? square->frameRate : 0, square.has_value(),
                  SquareTurn::of(transformOf(videoStream)));
  std::optional<AudioSink> audio;
  if (audioDecoder) audio.emplace(*writer, settings.audioSampleRate, settings.audioChannels);
  const auto takeVideo = [&](const AVFrame& f) { return video.take(f); };
  const auto takeAudio = [&](const AVFrame& f) { return audio->take(&f); };

  const av::Packet packet = av::newPacket();
  const av::Frame frame = av::newFrame();
  int read = 0;
  while ((read = av_read_frame(input.get(), packet.get())) >= 0) {
    bool ok = true;
    if (packet->stream_index == videoIndex)
      ok = decode(*videoDecoder, packet.get(), *frame, takeVideo);
    else if (audioDecoder && packet->stream_index == audioIndex)
      ok = decode(*audioDecoder, packet.get(), *frame, takeAudio);
    av_packet_unref(packet.get());
    if (!ok) return false;
  }
  if (read != AVERROR_EOF) return false;
  if (!decode(*videoDecoder, nullptr, *frame, takeVideo) || !video.finish()) return false;
  if (audioDecoder && (!decode(*audioDecoder, nullptr, *frame, takeAudio) || !audio->take(nullptr)))
    return false;
  return writer->finish();
}

}  // namespace

bool exportVideo(const QString& source, const QString& dest) {
  return exportWith(source, dest, std::nullopt);
}

bool exportVideo(const QString& source, const QString& dest, const SquareExport& shape) {
  return exportWith(source, dest, shape);
}

}  // namespace kandro::media
