// PulseAudioOutput: the speaker as a PulseAudio playback stream of 48 kHz
// mono float samples, as the call engine's AudioOutput. The server asks for
// samples as the device plays them and the output pulls exactly that much:
// the device's clock sets the pace. What waits ahead of the speaker is kept
// to about `kTargetMilliseconds` (the server's own latency included), and
// playback starts once `kStartMilliseconds` of it are there.
//
// A device that goes away ends the stream: the output stops running and
// pulls no more. A microphone or speaker added or removed, or a new default
// one, is reported as the configuration change.
//
// Thread safety: the members run on one owner thread (the main thread in the
// app, which must run a Qt event loop for the configuration change); the
// pulls run on the connection's loop thread. Once `stop` returns, no pull
// runs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QObject>

#include "app/media/audio/audio_output.h"
#include "app/media/audio/pulse_connection.h"

struct pa_stream;

namespace kandro::media {

class PulseAudioOutput final : public AudioOutput {
 public:
  static constexpr double kSampleRate = 48000.0;
  static constexpr int kTargetMilliseconds = 30;
  static constexpr int kRequestMilliseconds = 10;
  static constexpr int kStartMilliseconds = 10;

  // `device`: the sink's name; empty: the server's default sink.
  explicit PulseAudioOutput(std::shared_ptr<PulseConnection> connection, std::string device = {});
  ~PulseAudioOutput() override;
  PulseAudioOutput(const PulseAudioOutput&) = delete;
  PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

  std::optional<std::string> start(Pull pull) override;
  void stop() override;
  bool isRunning() const override;
  void setOnConfigurationChange(std::function<void()> changed) override;

 private:
  static void writable(pa_stream* stream, size_t bytes, void* self);
  void disconnectLocked();

  const std::shared_ptr<PulseConnection> connection_;
  const std::string device_;
  // Under the connection's lock.
  pa_stream* stream_ = nullptr;
  Pull pull_;
  // Owner thread.
  QObject owner_;  // the configuration change is queued to its thread
  uint64_t listener_ = 0;
};

}  // namespace kandro::media
