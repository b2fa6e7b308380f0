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
  std::vector<float> out;
  if (!appendConverted(AudioBufferView{buffer.format, buffer.samples.data(), buffer.frames()},
                       out)) {
    return std::nullopt;
  }
  return out;
}

bool CaptureResampler::appendConverted(const AudioBufferView& view, std::vector<float>& out) {
  if (!(view.format == input_) || view.data == nullptr) return false;
  const size_t frames = view.frames;
  const auto channels = static_cast<size_t>(input_.channels);
  const size_t at = out.size();
  if (state_ == nullptr) {
    if (frames == 0) return false;
    out.resize(at + frames);
    for (size_t i = 0; i < frames; ++i) out[at + i] = view.data[i * channels];
    return true;
  }
  const float* mono = view.data;
  if (channels != 1) {
    mono_.resize(frames);
    for (size_t i = 0; i < frames; ++i) mono_[i] = view.data[i * channels];
    mono = mono_.data();
  }
  const auto capacity = static_cast<size_t>(
      std::ceil(static_cast<double>(frames) * kCaptureSampleRate / input_.sampleRate) + 32);
  out.resize(at + capacity);
  auto inLen = static_cast<spx_uint32_t>(frames);
  auto outLen = static_cast<spx_uint32_t>(capacity);
  if (speex_resampler_process_float(state_, 0, mono, &inLen, out.data() + at, &outLen) !=
          RESAMPLER_ERR_SUCCESS ||
      outLen == 0) {
    out.resize(at);
    return false;
  }
  out.resize(at + outLen);
  return true;
}

}  // namespace kandro::media
