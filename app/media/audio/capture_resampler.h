// Brings one input format to the capture target, 48 kHz mono float: takes
// the first channel and resamples it with the Speex resampler, whose state
// carries over from buffer to buffer (the stream is never ended).
//
// Not thread-safe: the capture engine uses it on its owner thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "app/media/audio/audio_input.h"

struct SpeexResamplerState_;

namespace kandro::media {

inline constexpr double kCaptureSampleRate = 48000.0;

class CaptureResampler {
 public:
  // Nothing when the format cannot be converted (no channels, a rate the
  // resampler refuses).
  static std::unique_ptr<CaptureResampler> create(const AudioFormat& input);
  ~CaptureResampler();
  CaptureResampler(const CaptureResampler&) = delete;
  CaptureResampler& operator=(const CaptureResampler&) = delete;

  const AudioFormat& inputFormat() const { return input_; }
  // 48 kHz mono samples; nothing for a buffer of another format, a failure
  // or an output of 0 frames.
  std::optional<std::vector<float>> convert(const AudioBuffer& buffer);
  // The same for a tap's view, appended to `out` without a copy of the view
  // first; false (and `out` as it was) where convert() gives nothing.
  bool appendConverted(const AudioBufferView& view, std::vector<float>& out);

 private:
  CaptureResampler(AudioFormat input, SpeexResamplerState_* state) : input_(input), state_(state) {}
  AudioFormat input_;
  SpeexResamplerState_* state_;  // null when the rate is already 48 kHz
  std::vector<float> mono_;      // the first channel, for the resampler
};

}  // namespace kandro::media
