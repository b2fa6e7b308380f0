#include "app/media/audio/opus_codec.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace kandro::media {

extern "C" int opus_encoder_ctl_int(::OpusEncoder* handle, int request, intptr_t arg) {
  // Get requests take a pointer to opus_int32; set requests an opus_int32.
  switch (request) {
    case OPUS_GET_BITRATE_REQUEST:
    case OPUS_GET_LOOKAHEAD_REQUEST:
    case OPUS_GET_VBR_REQUEST:
    case OPUS_GET_INBAND_FEC_REQUEST:
    case OPUS_GET_PACKET_LOSS_PERC_REQUEST:
      return opus_encoder_ctl(handle, request, reinterpret_cast<opus_int32*>(arg));
    default:
      return opus_encoder_ctl(handle, request, static_cast<opus_int32>(arg));
  }
}

namespace {

int32_t truncatedRate(double rate) {
  if (!std::isfinite(rate) || rate < std::numeric_limits<int32_t>::min() ||
      rate > std::numeric_limits<int32_t>::max()) {
    return 0;  // libopus refuses it and creation fails
  }
  return static_cast<int32_t>(rate);
}

}  // namespace

std::unique_ptr<OpusEncoder> OpusEncoder::create(double sampleRate, int32_t channels) {
  const int32_t rate = truncatedRate(sampleRate);
  int err = OPUS_INTERNAL_ERROR;
  ::OpusEncoder* h = opus_encoder_create(rate, channels, kOpusApplicationVoip, &err);
  if (h == nullptr || err != OPUS_OK) {
    if (h != nullptr) opus_encoder_destroy(h);
    std::printf("[AudioCaptureEngine] Opus encoder creation failed (err=%d)\n", err);
    std::fflush(stdout);
    return nullptr;
  }
  return std::unique_ptr<OpusEncoder>(new OpusEncoder(h, rate, channels));
}

OpusEncoder::~OpusEncoder() {
  if (handle_ != nullptr) opus_encoder_destroy(handle_);
}

std::unique_ptr<OpusDecoder> OpusDecoder::create(double sampleRate, int32_t channels) {
  const int32_t rate = truncatedRate(sampleRate);
  int err = OPUS_INTERNAL_ERROR;
  ::OpusDecoder* h = opus_decoder_create(rate, channels, &err);
  if (h == nullptr || err != OPUS_OK) {
    if (h != nullptr) opus_decoder_destroy(h);
    std::printf("[AudioJitterBuffer] Opus decoder creation failed (err=%d)\n", err);
    std::fflush(stdout);
    return nullptr;
  }
  return std::unique_ptr<OpusDecoder>(new OpusDecoder(h, rate, channels));
}

OpusDecoder::~OpusDecoder() {
  if (handle_ != nullptr) opus_decoder_destroy(handle_);
}

bool OpusDecoder::isDecodable(std::span<const uint8_t> packet) const {
  if (packet.size() < 5 || packet.size() > static_cast<size_t>(INT32_MAX)) return false;
  const auto len = static_cast<opus_int32>(packet.size());
  return opus_packet_get_nb_frames(packet.data(), len) >= 0 &&
         opus_packet_get_samples_per_frame(packet.data(), sampleRate_) > 0;
}

std::optional<PcmFrame> OpusDecoder::run(const uint8_t* data, int32_t len, int32_t frameSize,
                                         int fec) {
  // libopus refuses a frame size of 0 (and would be handed no buffer at all).
  if (frameSize <= 0) return std::nullopt;
  const int32_t ch = channels_ > 0 ? channels_ : 1;
  PcmFrame out(static_cast<size_t>(frameSize) * static_cast<size_t>(ch), 0);
  const int n = opus_decode(handle_, data, len, out.data(), frameSize, fec);
  if (n <= 0) return std::nullopt;
  out.resize(static_cast<size_t>(n) * static_cast<size_t>(ch));
  return out;
}

std::optional<PcmFrame> OpusDecoder::decode(std::optional<std::span<const uint8_t>> packet,
                                            int32_t frameSize) {
  if (handle_ == nullptr) return std::nullopt;
  if (!packet) return run(nullptr, 0, frameSize, 0);
  if (!isDecodable(*packet)) return std::nullopt;
  return run(packet->data(), static_cast<int32_t>(packet->size()), frameSize, 0);
}

std::optional<PcmFrame> OpusDecoder::decodeFEC(std::span<const uint8_t> packet, int32_t frameSize) {
  if (handle_ == nullptr || !isDecodable(packet)) return std::nullopt;
  if (opusPacketHasLbrr(packet) != 1) return std::nullopt;
  return run(packet.data(), static_cast<int32_t>(packet.size()), frameSize, 1);
}

int opusPacketHasLbrr(std::span<const uint8_t> packet) {
  if (packet.empty() || packet.size() > static_cast<size_t>(INT32_MAX)) return OPUS_BAD_ARG;
  const uint8_t toc = packet[0];
  // Configurations 16 to 31 are CELT-only: no SILK layer, no redundancy.
  if ((toc >> 3) >= 16) return 0;
  // A SILK or hybrid Opus frame of 40 or 60 ms holds 2 or 3 SILK frames; their
  // voice-activity bits come first, then the redundancy flag.
  const int frameSamples = opus_packet_get_samples_per_frame(packet.data(), 48000);
  const int silkFrames = frameSamples > 960 ? frameSamples / 960 : 1;
  const bool stereo = (toc & 0x4) != 0;
  const unsigned char* frames[48];
  opus_int16 sizes[48];
  const int n = opus_packet_parse(packet.data(), static_cast<opus_int32>(packet.size()), nullptr,
                                  frames, sizes, nullptr);
  if (n <= 0) return n;
  if (sizes[0] == 0) return 0;
  const uint8_t first = frames[0][0];
  int lbrr = (first >> (7 - silkFrames)) & 1;
  if (stereo) lbrr = lbrr | ((first >> (6 - 2 * silkFrames)) & 1);
  return lbrr;
}

}  // namespace kandro::media
