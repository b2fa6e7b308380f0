// PulseAudioInput: the microphone as a PulseAudio record stream of 48 kHz
// mono float samples (the server converts from the device's own format), as
// the capture engine's AudioInput. Installing the tap connects the stream,
// removing it disconnects it.
//
// The tap receives buffers of one fragment each, in the order the device
// recorded them and without a gap: a fragment is the size the tap asks for
// within 10 to 20 ms (a larger ask gets 20 ms: the encoder's frame, and what
// the server is asked to hand over at a time). A hole the server reports
// reaches the tap as silence of its length.
//
// A device that goes away ends the stream: the input stops running and the
// tap is not called again until it is installed anew.
//
// Thread safety: the members run on one owner thread (the main thread in the
// app); the tap runs on the connection's loop thread. Once `removeTap`
// returns, no tap runs.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/pulse_connection.h"

struct pa_stream;

namespace kandro::media {

class PulseAudioInput final : public AudioInput {
 public:
  static constexpr double kSampleRate = 48000.0;
  static constexpr size_t kShortestFragment = 480;  // 10 ms
  static constexpr size_t kLongestFragment = 960;   // 20 ms

  // `device`: the source's name; empty: the server's default source.
  explicit PulseAudioInput(std::shared_ptr<PulseConnection> connection, std::string device = {});
  ~PulseAudioInput() override;
  PulseAudioInput(const PulseAudioInput&) = delete;
  PulseAudioInput& operator=(const PulseAudioInput&) = delete;

  AudioFormat inputFormat() const override { return {kSampleRate, 1}; }
  void installTap(size_t bufferFrames, Tap tap) override;
  void removeTap() override;
  bool isRunning() const override;
  std::optional<std::string> startError() const override { return startError_; }

  // The fragment a tap asking for `bufferFrames` receives.
  static size_t fragmentFor(size_t bufferFrames);

 private:
  static void readable(pa_stream* stream, size_t bytes, void* self);
  void deliver(const float* samples, size_t frames);
  void disconnectLocked();

  const std::shared_ptr<PulseConnection> connection_;
  const std::string device_;
  std::optional<std::string> startError_;
  // Under the connection's lock.
  pa_stream* stream_ = nullptr;
  Tap tap_;
  size_t fragment_ = kLongestFragment;
  std::vector<float> pending_;  // less than a fragment, waiting for the rest
};

}  // namespace kandro::media
