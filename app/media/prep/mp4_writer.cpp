#include "app/media/prep/mp4_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <wels/codec_api.h>

#include "app/media/prep/av_support.h"

extern "C" {
#include <libavutil/audio_fifo.h>
}

namespace kandro::media {
namespace {

struct OutputFree {
  void operator()(AVFormatContext* c) const {
    if (c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
struct EncoderFree {
  void operator()(ISVCEncoder* e) const {
    e->Uninitialize();
    WelsDestroySVCEncoder(e);
  }
};
struct FifoFree {
  void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// The NAL units of all layers of an encoded picture, as one Annex B buffer.
std::vector<uint8_t> joinedLayers(const SFrameBSInfo& info) {
  std::vector<uint8_t> bytes;
  for (int layer = 0; layer < info.iLayerNum; ++layer) {
    const SLayerBSInfo& l = info.sLayerInfo[layer];
    int size = 0;
    for (int nal = 0; nal < l.iNalCount; ++nal) size += l.pNalLengthInByte[nal];
    bytes.insert(bytes.end(), l.pBsBuf, l.pBsBuf + size);
  }
  return bytes;
}

std::unique_ptr<ISVCEncoder, EncoderFree> openH264Encoder(const Mp4WriterSettings& s) {
  ISVCEncoder* raw = nullptr;
  if (WelsCreateSVCEncoder(&raw) != 0 || !raw) return nullptr;
  std::unique_ptr<ISVCEncoder, EncoderFree> encoder(raw);
  int quiet = WELS_LOG_QUIET;
  encoder->SetOption(ENCODER_OPTION_TRACE_LEVEL, &quiet);
  SEncParamExt p;
  encoder->GetDefaultParams(&p);
  const float rate = static_cast<float>(std::clamp(s.frameRate, 1.0, 60.0));
  const int bitRate =
      static_cast<int>(std::clamp<std::int64_t>(s.videoBitRate, 100'000, 20'000'000));
  p.iUsageType = CAMERA_VIDEO_REAL_TIME;
  p.iPicWidth = s.size.width();
  p.iPicHeight = s.size.height();
  p.iTargetBitrate = bitRate;
  p.iRCMode = RC_BITRATE_MODE;
  p.fMaxFrameRate = rate;
  p.bEnableFrameSkip = false;  // every picture of the source is kept
  p.uiIntraPeriod = static_cast<unsigned>(std::lround(rate * 2));
  p.eSpsPpsIdStrategy = CONSTANT_ID;  // one parameter set for the whole file
  p.iSpatialLayerNum = 1;
  SSpatialLayerConfig& layer = p.sSpatialLayers[0];
  layer.iVideoWidth = p.iPicWidth;
  layer.iVideoHeight = p.iPicHeight;
  layer.fFrameRate = rate;
  layer.iSpatialBitrate = bitRate;
  // A fixed number of slices, one per core, lets the encoder use them all
  // while the output stays the same from run to run.
  p.iMultipleThreadIdc = 0;
  p.bUseLoadBalancing = false;
  layer.sSliceArgument.uiSliceMode = SM_FIXEDSLCNUM_SLICE;
  layer.sSliceArgument.uiSliceNum = 0;
  if (encoder->InitializeExt(&p) != 0) return nullptr;
  int format = videoFormatI420;
  encoder->SetOption(ENCODER_OPTION_DATAFORMAT, &format);
  return encoder;
}

}  // namespace

struct Mp4Writer::State {
  Mp4WriterSettings settings;
  std::unique_ptr<AVFormatContext, OutputFree> output;
  std::unique_ptr<ISVCEncoder, EncoderFree> h264;
  AVStream* video = nullptr;
  AVStream* audio = nullptr;
  av::Codec aac;
  std::unique_ptr<AVAudioFifo, FifoFree> fifo;
  std::int64_t audioSamples = 0;
  av::Packet packet = av::newPacket();
  bool failed = false;

  bool write(AVPacket* p) {
    if (av_interleaved_write_frame(output.get(), p) < 0) failed = true;
    return !failed;
  }

  bool drainAudio() {
    while (true) {
      const int got = avcodec_receive_packet(aac.get(), packet.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (got < 0) return false;
      av_packet_rescale_ts(packet.get(), aac->time_base, audio->time_base);
      packet->stream_index = audio->index;
      if (!write(packet.get())) return false;
    }
  }

  // Encodes whole encoder frames from the queue; with `all`, also the rest.
  bool encodeQueued(bool all) {
    const int frameSize = aac->frame_size > 0 ? aac->frame_size : 1024;
    while (av_audio_fifo_size(fifo.get()) >= frameSize ||
           (all && av_audio_fifo_size(fifo.get()) > 0)) {
      const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
      av::Frame frame = av::newFrame();
      frame->nb_samples = count;
      frame->format = aac->sample_fmt;
      frame->sample_rate = aac->sample_rate;
      if (av_channel_layout_copy(&frame->ch_layout, &aac->ch_layout) < 0) return false;
      if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
      if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(frame->data), count) != count)
        return false;
      frame->pts = audioSamples;
      audioSamples += count;
      if (avcodec_send_frame(aac.get(), frame.get()) < 0 || !drainAudio()) return false;
    }
    return true;
  }
};

Mp4Writer::Mp4Writer(std::unique_ptr<State> state) : state_(std::move(state)) {}
Mp4Writer::~Mp4Writer() = default;

std::unique_ptr<Mp4Writer> Mp4Writer::create(const QString& path,
                                             const Mp4WriterSettings& settings) {
  av::quietLibraryLog();
  auto s = std::make_unique<State>();
  s->settings = settings;
  const QByteArray file = path.toUtf8();
  AVFormatContext* raw = nullptr;
  if (avformat_alloc_output_context2(&raw, nullptr, "mp4", file.constData()) < 0 || !raw)
    return nullptr;
  s->output.reset(raw);
  s->output->flags |= AVFMT_FLAG_BITEXACT;  // no encoder name or other tags

  s->h264 = openH264Encoder(settings);
  if (!s->h264) return nullptr;
  SFrameBSInfo sets{};
  if (s->h264->EncodeParameterSets(&sets) != 0) return nullptr;
  const std::vector<uint8_t> extra = joinedLayers(sets);

  s->video = avformat_new_stream(s->output.get(), nullptr);
  if (!s->video) return nullptr;
  s->video->time_base = AVRational{1, settings.timeBaseDen};
  AVCodecParameters* vp = s->video->codecpar;
  vp->codec_type = AVMEDIA_TYPE_VIDEO;
  vp->codec_id = AV_CODEC_ID_H264;
  vp->width = settings.size.width();
  vp->height = settings.size.height();
  vp->format = AV_PIX_FMT_YUV420P;
  vp->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!vp->extradata) return nullptr;
  std::memcpy(vp->extradata, extra.data(), extra.size());
  vp->extradata_size = static_cast<int>(extra.size());
  if (settings.displayMatrix) {
    uint8_t* side =
        av_stream_new_side_data(s->video, AV_PKT_DATA_DISPLAYMATRIX, sizeof(std::int32_t) * 9);
    if (!side) return nullptr;
    std::memcpy(side, settings.displayMatrix->data(), sizeof(std::int32_t) * 9);
  }

  if (settings.audioSampleRate > 0) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec) return nullptr;
    s->aac.reset(avcodec_alloc_context3(codec));
    if (!s->aac) return nullptr;
    s->aac->sample_fmt = AV_SAMPLE_FMT_FLTP;
    s->aac->sample_rate = settings.audioSampleRate;
    av_channel_layout_default(&s->aac->ch_layout, std::clamp(settings.audioChannels, 1, 2));
    s->aac->bit_rate = 64'000 * s->aac->ch_layout.nb_channels;
    s->aac->time_base = AVRational{1, settings.audioSampleRate};
    if (s->output->oformat->flags & AVFMT_GLOBALHEADER)
      s->aac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(s->aac.get(), codec, nullptr) < 0) return nullptr;
    s->audio = avformat_new_stream(s->output.get(), nullptr);
    if (!s->audio || avcodec_parameters_from_context(s->audio->codecpar, s->aac.get()) < 0)
      return nullptr;
    s->audio->time_base = s->aac->time_base;
    s->fifo.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, s->aac->ch_layout.nb_channels, 4096));
    if (!s->fifo) return nullptr;
  }

  if (avio_open(&s->output->pb, file.constData(), AVIO_FLAG_WRITE) < 0) return nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(s->output.get(), &options);
  av_dict_free(&options);
  if (header < 0) return nullptr;
  return std::unique_ptr<Mp4Writer>(new Mp4Writer(std::move(s)));
}

bool Mp4Writer::writeVideo(const AVFrame& picture, std::int64_t pts, std::int64_t duration) {
  State& s = *state_;
  if (s.failed) return false;
  SSourcePicture source{};
  source.iColorFormat = videoFormatI420;
  source.iPicWidth = s.settings.size.width();
  source.iPicHeight = s.settings.size.height();
  for (int plane = 0; plane < 3; ++plane) {
    source.pData[plane] = picture.data[plane];
    source.iStride[plane] = picture.linesize[plane];
  }
  source.uiTimeStamp = av_rescale(pts, 1000, s.settings.timeBaseDen);
  SFrameBSInfo info{};
  if (s.h264->EncodeFrame(&source, &info) != cmResultSuccess) return s.failed = true, false;
  if (info.eFrameType == videoFrameTypeSkip || info.eFrameType == videoFrameTypeInvalid)
    return true;
  const std::vector<uint8_t> bytes = joinedLayers(info);
  if (av_new_packet(s.packet.get(), static_cast<int>(bytes.size())) < 0)
    return s.failed = true, false;
  std::memcpy(s.packet->data, bytes.data(), bytes.size());
  const AVRational base{1, s.settings.timeBaseDen};
  s.packet->pts = s.packet->dts = av_rescale_q(pts, base, s.video->time_base);
  s.packet->duration = av_rescale_q(duration, base, s.video->time_base);
  s.packet->stream_index = s.video->index;
  if (info.eFrameType == videoFrameTypeIDR) s.packet->flags |= AV_PKT_FLAG_KEY;
  return s.write(s.packet.get());
}

bool Mp4Writer::writeAudio(const float* const* planes, int count) {
  State& s = *state_;
  if (s.failed || !s.aac) return false;
  void* data[2] = {const_cast<float*>(planes[0]),
                   s.aac->ch_layout.nb_channels > 1 ? const_cast<float*>(planes[1]) : nullptr};
  if (av_audio_fifo_write(s.fifo.get(), data, count) != count) return s.failed = true, false;
  if (!s.encodeQueued(false)) s.failed = true;
  return !s.failed;
}

bool Mp4Writer::finish() {
  State& s = *state_;
  if (s.failed) return false;
  if (s.aac) {
    if (!s.encodeQueued(true) || avcodec_send_frame(s.aac.get(), nullptr) < 0 || !s.drainAudio())
      return false;
  }
  if (av_write_trailer(s.output.get()) < 0) return false;
  return avio_closep(&s.output->pb) == 0;
}

}  // namespace kandro::media
