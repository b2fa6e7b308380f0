// PulseAudioOutput: the speaker as a PulseAudio playback stream of 48 kHz
// mono float samples, as the call engine's and the voice player's
// AudioOutput. The server asks for samples as the device plays them and the
// output pulls that much: the device's clock sets the pace. With a source
// that says what it holds (setSourceHolds: the call's player), a request
// takes only what it holds, and silence only to keep two requests queued
// (refill_amount.h); the rest goes with the next request. What
// waits ahead of the speaker is kept to the profile's target (the
// server's own latency included), and playback starts once its start
// amount is there.
//
// A speaker that ran dry (the pulls came too late: a busy machine kept this
// process or the sound server from running in time) keeps twice as much
// ahead from then on, up to the profile's most: a break heard once is
// not heard again at every later hold-up of the same length. A new start
// begins at the target again.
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

  // The stream's name on the server and how much it keeps ahead.
  struct Profile {
    const char* name;
    int targetMilliseconds;   // kept ahead of the speaker
    int requestMilliseconds;  // the least the server asks for at once
    int startMilliseconds;    // playback starts once this much is there
    int mostMilliseconds;     // the target after the speaker ran dry, at most
  };
  // A call: what its voice waits ahead of the speaker is delay.
  static constexpr Profile kCall{"call speaker", 30, 10, 10, 120};
  // A voice note, played from memory: a short wait ahead hardly matters and
  // the end of a pause comes in at most its target.
  static constexpr Profile kVoiceNote{"voice note", 150, 50, 50, 600};

  // `device`: the sink's name; empty: the server's default sink.
  explicit PulseAudioOutput(std::shared_ptr<PulseConnection> connection, std::string device = {},
                            Profile profile = kCall);
  ~PulseAudioOutput() override;
  PulseAudioOutput(const PulseAudioOutput&) = delete;
  PulseAudioOutput& operator=(const PulseAudioOutput&) = delete;

  std::optional<std::string> start(Pull pull) override;
  void stop() override;
  bool isRunning() const override;
  void setOnConfigurationChange(std::function<void()> changed) override;
  void setSourceHolds(Holds holds) override;

  // What the running stream keeps ahead of the speaker now; 0 when none runs.
  int targetMilliseconds() const;
  // How often the speaker ran dry since the output was made.
  int underflows() const;

 private:
  static void writable(pa_stream* stream, size_t bytes, void* self);
  static void ranDry(pa_stream* stream, void* self);
  void disconnectLocked();

  const std::shared_ptr<PulseConnection> connection_;
  const std::string device_;
  const Profile profile_;
  // Under the connection's lock.
  pa_stream* stream_ = nullptr;
  Pull pull_;
  Holds holds_;
  int target_ = 0;
  int underflows_ = 0;
  // Owner thread.
  QObject owner_;  // the configuration change is queued to its thread
  uint64_t listener_ = 0;
};

}  // namespace kandro::media
