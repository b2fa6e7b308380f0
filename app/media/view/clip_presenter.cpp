#include "app/media/view/clip_presenter.h"

#include "app/media/prep/av_support.h"

namespace kandro::media {

struct ClipPresenter::Decoder {
  av::Codec codec;
  av::Packet packet = av::newPacket();
  av::Frame frame = av::newFrame();
  av::Scaler scaler;
};

namespace {

constexpr std::size_t kQueued = 8;

}  // namespace

ClipPresenter::ClipPresenter(Show show, std::function<bool()> lowPowerOn)
    : show_(std::move(show)), loop_(*this, this, std::move(lowPowerOn)) {}

ClipPresenter::~ClipPresenter() = default;

bool ClipPresenter::start(std::shared_ptr<const ClipFrames> frames, bool always,
                          std::int64_t hostUs) {
  if (!frames || frames->samples.empty()) return false;
  const AVCodec* codec = avcodec_find_decoder(static_cast<AVCodecID>(frames->codecId));
  if (!codec) return false;
  auto decoder = std::make_unique<Decoder>();
  decoder->codec.reset(avcodec_alloc_context3(codec));
  if (!decoder->codec) return false;
  if (!frames->codecConfig.isEmpty()) {
    const auto size = static_cast<std::size_t>(frames->codecConfig.size());
    auto* extra = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extra) return false;
    memcpy(extra, frames->codecConfig.constData(), size);
    decoder->codec->extradata = extra;
    decoder->codec->extradata_size = static_cast<int>(size);
  }
  if (avcodec_open2(decoder->codec.get(), codec, nullptr) < 0) return false;
  decoder_ = std::move(decoder);
  frames_ = frames;
  lastHostUs_ = hostUs;
  anchorHostUs_ = hostUs;
  loop_.setAlways(always);
  loop_.install(std::move(frames));
  return true;
}

std::int64_t ClipPresenter::timelineAt(std::int64_t hostUs) const {
  return baseUs_ + static_cast<std::int64_t>(static_cast<double>(hostUs - anchorHostUs_) * rate_);
}

void ClipPresenter::tick(std::int64_t hostUs) {
  lastHostUs_ = hostUs;
  const std::int64_t now = timelineAt(hostUs);
  QImage latest;
  loop_.feed();
  while (!queue_.empty() && queue_.front().ptsUs <= now) {
    const QImage picture = decode(*queue_.front().sample);
    queue_.pop_front();
    if (!picture.isNull()) latest = picture;
    // Keeps the queue topped up, so that a long gap catches up in one tick.
    loop_.feed();
  }
  if (!latest.isNull() && show_) show_(latest);
}

void ClipPresenter::flush() {
  queue_.clear();
  failed_ = false;
  if (decoder_) avcodec_flush_buffers(decoder_->codec.get());
}

void ClipPresenter::enqueue(const ClipSample& sample, std::int64_t ptsUs, std::int64_t) {
  queue_.push_back({&sample, ptsUs});
}

void ClipPresenter::showStill(const ClipSample& sample) {
  QImage picture = decode(sample);
  if (picture.isNull() && decoder_) {
    // A decoder that holds frames back gives the first one on draining.
    avcodec_send_packet(decoder_->codec.get(), nullptr);
    if (avcodec_receive_frame(decoder_->codec.get(), decoder_->frame.get()) == 0) {
      picture = decode(ClipSample{});
    }
    avcodec_flush_buffers(decoder_->codec.get());
  }
  if (!picture.isNull() && show_) show_(picture);
}

bool ClipPresenter::readyForMore() const { return queue_.size() < kQueued; }

void ClipPresenter::setTime(std::int64_t us) {
  baseUs_ = us;
  anchorHostUs_ = lastHostUs_;
}

void ClipPresenter::setRate(double rate) {
  baseUs_ = timelineAt(lastHostUs_);
  anchorHostUs_ = lastHostUs_;
  rate_ = rate;
}

QImage ClipPresenter::decode(const ClipSample& sample) {
  if (!decoder_ || !frames_) return {};
  AVCodecContext* codec = decoder_->codec.get();
  if (!sample.data.isEmpty()) {
    AVPacket* packet = decoder_->packet.get();
    if (av_new_packet(packet, static_cast<int>(sample.data.size())) < 0) return {};
    memcpy(packet->data, sample.data.constData(), static_cast<std::size_t>(sample.data.size()));
    packet->pts = sample.ptsUs;
    packet->dts = sample.dtsUs;
    if (sample.key) packet->flags |= AV_PKT_FLAG_KEY;
    const int sent = avcodec_send_packet(codec, packet);
    av_packet_unref(packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      failed_ = true;
      return {};
    }
    if (avcodec_receive_frame(codec, decoder_->frame.get()) != 0) return {};
  }
  const AVFrame& frame = *decoder_->frame;
  if (frame.width <= 0 || frame.height <= 0) return {};
  decoder_->scaler.reset(sws_getCachedContext(decoder_->scaler.release(), frame.width, frame.height,
                                              static_cast<AVPixelFormat>(frame.format), frame.width,
                                              frame.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                              nullptr, nullptr));
  if (!decoder_->scaler) return {};
  QImage image(frame.width, frame.height, QImage::Format_RGBA8888);
  uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
  sws_scale(decoder_->scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
  return frames_->turn.isIdentity() ? image : image.transformed(frames_->turn);
}

}  // namespace kandro::media
