// Owners of one libopus encoder or decoder state each, for 48 kHz mono voice.
//
// The encoder type only creates and destroys its state: its users encode with
// opus_encode on handle() and change settings with opus_encoder_ctl_int. The
// decoder also decodes a received packet, a lost packet (concealment) and the
// in-band redundancy of the next packet (forward error correction).
//
// Thread safety: no locking. An instance is used by one thread or serial queue
// at a time; distinct instances are independent.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <opus/opus.h>

namespace kandro::media {

using PcmFrame = std::vector<int16_t>;

inline constexpr int kOpusApplicationVoip = 2048;

// Forwards one integer argument (set requests) or a pointer to an integer
// (get requests) to the variadic opus_encoder_ctl and returns its status.
extern "C" int opus_encoder_ctl_int(::OpusEncoder* handle, int request, intptr_t arg);

class OpusEncoder {
 public:
  // Nothing when libopus refuses the rate or channel count (the failure line
  // goes to standard output).
  static std::unique_ptr<OpusEncoder> create(double sampleRate, int32_t channels);
  ~OpusEncoder();
  OpusEncoder(const OpusEncoder&) = delete;
  OpusEncoder& operator=(const OpusEncoder&) = delete;

  ::OpusEncoder* handle() const { return handle_; }
  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }

 private:
  OpusEncoder(::OpusEncoder* handle, int32_t rate, int32_t channels)
      : handle_(handle), sampleRate_(rate), channels_(channels) {}
  ::OpusEncoder* handle_;
  int32_t sampleRate_;
  int32_t channels_;
};

class OpusDecoder {
 public:
  static std::unique_ptr<OpusDecoder> create(double sampleRate, int32_t channels);
  ~OpusDecoder();
  OpusDecoder(const OpusDecoder&) = delete;
  OpusDecoder& operator=(const OpusDecoder&) = delete;

  ::OpusDecoder* handle() const { return handle_; }
  int32_t sampleRate() const { return sampleRate_; }
  int32_t channels() const { return channels_; }

  // Decodes `packet`, or conceals a lost one when it is absent. `frameSize`
  // is samples per channel the output may take. Nothing when the packet is
  // refused (isDecodable) or libopus returns 0 or less.
  std::optional<PcmFrame> decode(std::optional<std::span<const uint8_t>> packet, int32_t frameSize);
  // Rebuilds the frame lost just before `packet` from its low-bit-rate
  // redundancy. Nothing when the packet carries none.
  std::optional<PcmFrame> decodeFEC(std::span<const uint8_t> packet, int32_t frameSize);
  // At least 5 bytes, a valid frame count and a positive frame length.
  bool isDecodable(std::span<const uint8_t> packet) const;

 private:
  OpusDecoder(::OpusDecoder* handle, int32_t rate, int32_t channels)
      : handle_(handle), sampleRate_(rate), channels_(channels) {}
  std::optional<PcmFrame> run(const uint8_t* data, int32_t len, int32_t frameSize, int fec);
  ::OpusDecoder* handle_;
  int32_t sampleRate_;
  int32_t channels_;
};

// 1 when the first Opus frame of the packet carries low-bit-rate redundancy
// of the previous frame, 0 when it does not, a negative libopus error for a
// malformed packet. Read from the packet's SILK header bits; libopus before
// 1.5 has no call for it.
int opusPacketHasLbrr(std::span<const uint8_t> packet);

}  // namespace kandro::media
