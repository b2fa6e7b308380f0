#include "app/media/audio/pulse_audio_output.h"

#include <pulse/pulseaudio.h>

#include <QMetaObject>

#include <algorithm>

#include "app/media/audio/pulse_stream_start.h"
#include "app/media/audio/refill_amount.h"

namespace kandro::media {

namespace {

uint32_t bytesFor(int milliseconds) {
  return static_cast<uint32_t>(PulseAudioOutput::kSampleRate * milliseconds / 1000.0) *
         static_cast<uint32_t>(sizeof(float));
}

pa_buffer_attr bufferAttr(const PulseAudioOutput::Profile& profile, int target) {
  pa_buffer_attr attr;
  attr.maxlength = static_cast<uint32_t>(-1);
  attr.tlength = bytesFor(target);
  attr.prebuf = bytesFor(profile.startMilliseconds);
  attr.minreq = bytesFor(profile.requestMilliseconds);
  attr.fragsize = static_cast<uint32_t>(-1);
  return attr;
}

}  // namespace

PulseAudioOutput::PulseAudioOutput(std::shared_ptr<PulseConnection> connection, std::string device,
                                   Profile profile)
    : connection_(std::move(connection)), device_(std::move(device)), profile_(profile) {}

PulseAudioOutput::~PulseAudioOutput() {
  setOnConfigurationChange(nullptr);
  stop();
}

std::optional<std::string> PulseAudioOutput::start(Pull pull) {
  stop();
  PulseConnection::Lock l(*connection_);
  const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<uint32_t>(kSampleRate), 1};
  stream_ = pa_stream_new(connection_->context(), profile_.name, &spec, nullptr);
  if (stream_ == nullptr) return std::string("the audio output could not be opened");
  pull_ = std::move(pull);
  pa_stream_set_state_callback(stream_, &pulseStreamStateChanged, connection_.get());
  pa_stream_set_write_callback(stream_, &PulseAudioOutput::writable, this);
  pa_stream_set_underflow_callback(stream_, &PulseAudioOutput::ranDry, this);
  target_ = profile_.targetMilliseconds;
  const pa_buffer_attr attr = bufferAttr(profile_, target_);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY);
  const int connected = pa_stream_connect_playback(
      stream_, device_.empty() ? nullptr : device_.c_str(), &attr, flags, nullptr, nullptr);
  std::optional<std::string> error =
      connected < 0 ? std::optional<std::string>("the audio output could not be opened")
                    : waitForStream(*connection_, stream_, "output");
  if (error) disconnectLocked();
  return error;
}

void PulseAudioOutput::stop() {
  PulseConnection::Lock l(*connection_);
  disconnectLocked();
}

void PulseAudioOutput::disconnectLocked() {
  releaseStream(stream_);
  pull_ = nullptr;
  target_ = 0;
}

int PulseAudioOutput::targetMilliseconds() const {
  PulseConnection::Lock l(*connection_);
  return target_;
}

int PulseAudioOutput::underflows() const {
  PulseConnection::Lock l(*connection_);
  return underflows_;
}

void PulseAudioOutput::ranDry(pa_stream* stream, void* self) {
  auto* output = static_cast<PulseAudioOutput*>(self);
  if (output->stream_ != stream) return;
  ++output->underflows_;
  const int target = std::min(output->target_ * 2, output->profile_.mostMilliseconds);
  if (target <= output->target_) return;
  output->target_ = target;
  const pa_buffer_attr attr = bufferAttr(output->profile_, target);
  if (pa_operation* op = pa_stream_set_buffer_attr(stream, &attr, nullptr, nullptr)) {
    pa_operation_unref(op);
  }
}

bool PulseAudioOutput::isRunning() const {
  PulseConnection::Lock l(*connection_);
  return stream_ != nullptr && pa_stream_get_state(stream_) == PA_STREAM_READY;
}

void PulseAudioOutput::setOnConfigurationChange(std::function<void()> changed) {
  if (listener_ != 0) connection_->removeDeviceListener(listener_);
  listener_ = 0;
  if (!changed) return;
  auto shared = std::make_shared<std::function<void()>>(std::move(changed));
  // Queued on the owner's object: nothing runs once the output is gone.
  listener_ = connection_->addDeviceListener([this, shared] {
    QMetaObject::invokeMethod(
        &owner_, [shared] { (*shared)(); }, Qt::QueuedConnection);
  });
}

void PulseAudioOutput::setSourceHolds(Holds holds) {
  PulseConnection::Lock l(*connection_);
  holds_ = std::move(holds);
}

void PulseAudioOutput::writable(pa_stream* stream, size_t bytes, void* self) {
  auto* output = static_cast<PulseAudioOutput*>(self);
  // What the server does not get now it asks for again with its next
  // request, a request's length later.
  if (output->holds_ && output->stream_ == stream) {
    RefillLevels levels;
    levels.freeFrames = bytes / sizeof(float);
    if (const pa_buffer_attr* attr = pa_stream_get_buffer_attr(stream)) {
      levels.bufferFrames = attr->tlength / sizeof(float);
    }
    levels.lowFrames = bytesFor(2 * output->profile_.requestMilliseconds) / sizeof(float);
    levels.sourceHolds = output->holds_();
    bytes = refillFrames(levels) * sizeof(float);
  }
  // Kept while the pull runs: a pull that stops the output lets go of the
  // output's own reference.
  pa_stream_ref(stream);
  while (bytes >= sizeof(float) && output->stream_ == stream && output->pull_) {
    void* data = nullptr;
    size_t size = bytes;
    if (pa_stream_begin_write(stream, &data, &size) < 0 || data == nullptr) break;
    const size_t frames = std::min(size, bytes) / sizeof(float);
    if (frames == 0) {
      pa_stream_cancel_write(stream);
      break;
    }
    output->pull_(static_cast<float*>(data), frames);
    if (output->stream_ != stream) {
      pa_stream_cancel_write(stream);
      break;
    }
    pa_stream_write(stream, data, frames * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    bytes -= frames * sizeof(float);
  }
  pa_stream_unref(stream);
}

}  // namespace kandro::media
