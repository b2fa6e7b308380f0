#include "app/media/audio/capture_resampler.h"

#include <speex/speex_resampler.h>

#include <cmath>
#include <limits>

namespace kandro::media {

std::unique_ptr<CaptureResampler> CaptureResampler::create(const AudioFormat& input) {
  if (input.channels <= 0 || !std::isfinite(input.sampleRate) || input.sampleRate < 1.0 ||
      input.sampleRate > std::numeric_limits<int32_t>::max()) {
    return nullptr;
  }
  SpeexResamplerState* state = nullptr;
  if (input.sampleRate != kCaptureSampleRate) {
    int err = 0;
    state = speex_resampler_init(1, static_cast<spx_uint32_t>(input.sampleRate),
                                 static_cast<spx_uint32_t>(kCaptureSampleRate),
                                 SPEEX_RESAMPLER_QUALITY_VOIP, &err);
    if (state == nullptr || err != RESAMPLER_ERR_SUCCESS) {
      if (state != nullptr) speex_resampler_destroy(state);
      return nullptr;
    }
    speex_resampler_skip_zeros(state);
  }
  return std::unique_ptr<CaptureResampler>(new CaptureResampler(input, state));
}

CaptureResampler::~CaptureResampler() {
  if (state_ != nullptr) speex_resampler_destroy(state_);
}

std::optional<std::vector<float>> CaptureResampler::convert(const AudioBuffer& buffer) {
  if (!(buffer.format == input_) || !buffer.hasData) return std::nullopt;
  const size_t frames = buffer.frames();
  const auto channels = static_cast<size_t>(input_.channels);
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) mono[i] = buffer.samples[i * channels];
  if (state_ == nullptr) {
    if (mono.empty()) return std::nullopt;
    return mono;
  }
  const auto capacity = static_cast<size_t>(
      std::ceil(static_cast<double>(frames) * kCaptureSampleRate / input_.sampleRate) + 32);
  std::vector<float> out(capacity);
  auto inLen = static_cast<spx_uint32_t>(frames);
  auto outLen = static_cast<spx_uint32_t>(capacity);
  if (speex_resampler_process_float(state_, 0, mono.data(), &inLen, out.data(), &outLen) !=
      RESAMPLER_ERR_SUCCESS) {
    return std::nullopt;
  }
  if (outLen == 0) return std::nullopt;
  out.resize(outLen);
  return out;
}

}  // namespace kandro::media
