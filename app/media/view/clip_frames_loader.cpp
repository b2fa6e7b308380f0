#include "app/media/view/clip_frames_loader.h"

#include "app/media/prep/av_support.h"
#include "app/media/prep/video_probe.h"

namespace kandro::media {
namespace {

std::int64_t micros(std::int64_t value, AVRational base) {
  if (value == AV_NOPTS_VALUE) return 0;
  return av_rescale_q(value, base, AVRational{1, 1000000});
}

}  // namespace

std::shared_ptr<const ClipFrames> loadClipFrames(const QString& path, ClipFrameCache& cache) {
  if (auto cached = cache.find(path)) return cached;
  av::Input input = av::openInput(path);
  if (!input) return nullptr;
  const int index = av::firstStream(*input, AVMEDIA_TYPE_VIDEO);
  if (index < 0) return nullptr;
  const AVStream& stream = *input->streams[index];
  std::int64_t lengthUs = stream.duration != AV_NOPTS_VALUE
                              ? micros(stream.duration, stream.time_base)
                              : (input->duration > 0 ? input->duration : 0);
  if (lengthUs <= 0) return nullptr;

  auto frames = std::make_shared<ClipFrames>();
  frames->lengthUs = lengthUs;
  // The turn as the frame reader and the poster apply it.
  const std::optional<MediaProbe> probe = probeMedia(path);
  if (probe && probe->video) {
    frames->turn = QTransform().rotate(90.0 * quarterTurns(probe->video->transform));
    frames->shownSize = videoDisplaySize(*probe->video);
  } else {
    frames->shownSize = QSize(stream.codecpar->width, stream.codecpar->height);
  }
  frames->codecId = stream.codecpar->codec_id;
  if (stream.codecpar->extradata && stream.codecpar->extradata_size > 0) {
    frames->codecConfig = QByteArray(reinterpret_cast<const char*>(stream.codecpar->extradata),
                                     stream.codecpar->extradata_size);
  }
  const std::int64_t startUs =
      stream.start_time != AV_NOPTS_VALUE ? micros(stream.start_time, stream.time_base) : 0;

  ClipSampleBudget budget;
  av::Packet packet = av::newPacket();
  while (av_read_frame(input.get(), packet.get()) >= 0) {
    if (packet->stream_index == index && packet->size > 0) {
      if (!budget.add(packet->size)) return nullptr;
      ClipSample sample;
      sample.data = QByteArray(reinterpret_cast<const char*>(packet->data), packet->size);
      sample.ptsUs = micros(packet->pts, stream.time_base) - startUs;
      sample.dtsUs = micros(packet->dts, stream.time_base) - startUs;
      sample.durationUs = micros(packet->duration, stream.time_base);
      sample.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
      frames->samples.push_back(std::move(sample));
    }
    av_packet_unref(packet.get());
  }
  if (frames->samples.empty()) return nullptr;
  frames->bytes = budget.total();
  cache.store(path, frames);
  return frames;
}

}  // namespace kandro::media
