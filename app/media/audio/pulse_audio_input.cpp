#include "app/media/audio/pulse_audio_input.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

#include "app/media/audio/pulse_stream_start.h"

namespace kandro::media {

PulseAudioInput::PulseAudioInput(std::shared_ptr<PulseConnection> connection, std::string device)
    : connection_(std::move(connection)), device_(std::move(device)) {}

PulseAudioInput::~PulseAudioInput() { removeTap(); }

size_t PulseAudioInput::fragmentFor(size_t bufferFrames) {
  return std::clamp(bufferFrames, kShortestFragment, kLongestFragment);
}

void PulseAudioInput::installTap(size_t bufferFrames, Tap tap) {
  removeTap();
  PulseConnection::Lock l(*connection_);
  fragment_ = fragmentFor(bufferFrames);
  pending_.clear();
  pending_.reserve(fragment_);
  tap_ = std::move(tap);
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kSampleRate), 1};
  stream_ = pa_stream_new(connection_->context(), "call microphone", &spec, nullptr);
  if (stream_ == nullptr) {
    tap_ = nullptr;
    startError_ = std::string("the audio input could not be opened");
    return;
  }
  pa_stream_set_state_callback(stream_, &pulseStreamStateChanged, connection_.get());
  pa_stream_set_read_callback(stream_, &PulseAudioInput::readable, this);
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = static_cast<uint32_t>(-1);
  attr.prebuf = static_cast<uint32_t>(-1);
  attr.minreq = static_cast<uint32_t>(-1);
  attr.fragsize = static_cast<uint32_t>(fragment_ * sizeof(float));
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  const int connected =
      pa_stream_connect_record(stream_, device_.empty() ? nullptr : device_.c_str(), &attr, flags);
  startError_ = connected < 0 ? std::optional<std::string>("the audio input could not be opened")
                              : waitForStream(*connection_, stream_, "input");
  if (startError_) disconnectLocked();
}

void PulseAudioInput::removeTap() {
  PulseConnection::Lock l(*connection_);
  disconnectLocked();
}

void PulseAudioInput::disconnectLocked() {
  releaseStream(stream_);
  tap_ = nullptr;
  pending_.clear();
}

bool PulseAudioInput::isRunning() const {
  PulseConnection::Lock l(*connection_);
  return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseAudioInput::readable(pa_stream* stream, size_t, void* self) {
  auto* input = static_cast<PulseAudioInput*>(self);
  // Kept while the tap runs: a tap that removes the tap lets go of the
  // input's own reference.
  pa_stream_ref(stream);
  for (;;) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) break;
    const size_t frames = bytes / sizeof(float);
    if (data == nullptr) {
      // A hole: what the device would have recorded there is silence.
      const std::vector<float> silence(frames, 0.0f);
      input->deliver(silence.data(), frames);
    } else {
      input->deliver(static_cast<const float*>(data), frames);
    }
    pa_stream_drop(stream);
    // The tap removed the tap, or installed another.
    if (input->stream_ != stream) break;
  }
  pa_stream_unref(stream);
}

void PulseAudioInput::deliver(const float* samples, size_t frames) {
  const AudioFormat format = inputFormat();
  size_t at = 0;
  if (!pending_.empty()) {
    const size_t take = std::min(frames, fragment_ - pending_.size());
    pending_.insert(pending_.end(), samples, samples + take);
    at = take;
    if (pending_.size() < fragment_) return;
    if (tap_) tap_(AudioBufferView{format, pending_.data(), fragment_});
    pending_.clear();
  }
  // Whole fragments straight from the server's memory.
  for (; at + fragment_ <= frames; at += fragment_) {
    if (tap_) tap_(AudioBufferView{format, samples + at, fragment_});
  }
  pending_.insert(pending_.end(), samples + at, samples + frames);
}

}  // namespace kandro::media
