#include "app/media/audio/pulse_stream_start.h"

#include <pulse/pulseaudio.h>

#include <chrono>

namespace kandro::media {

void pulseStreamStateChanged(pa_stream*, void* connection) {
  static_cast<PulseConnection*>(connection)->signal();
}

std::optional<std::string> waitForStream(PulseConnection& connection, pa_stream* stream,
                                         const std::string& side) {
  connection.waitUntil([stream] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; },
                       std::chrono::milliseconds(2000));
  if (pa_stream_get_state(stream) == PA_STREAM_READY) return std::nullopt;
  // The server knows no such device (or has none at all).
  if (pa_context_errno(connection.context()) == PA_ERR_NOENTITY) {
    return "no audio " + side + " device";
  }
  return "the audio " + side + " could not be opened";
}

void releaseStream(pa_stream*& stream) {
  if (stream == nullptr) return;
  pa_stream_set_read_callback(stream, nullptr, nullptr);
  pa_stream_set_write_callback(stream, nullptr, nullptr);
  pa_stream_set_underflow_callback(stream, nullptr, nullptr);
  pa_stream_set_state_callback(stream, nullptr, nullptr);
  pa_stream_disconnect(stream);
  pa_stream_unref(stream);
  stream = nullptr;
}

}  // namespace kandro::media
