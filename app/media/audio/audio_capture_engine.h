// AudioCaptureEngine: the microphone side of a call.
//
// It taps the call's audio input, brings the audio to 48 kHz mono, turns it
// into 16-bit samples, cuts 20 ms frames of 960 samples, encodes each with
// Opus and sends the packet on the call's stream with a millisecond
// timestamp. Every 50 frames it reads the call's media target and adapts the
// encoder: bitrate ceiling, in-band error correction, expected loss. Mute
// removes the tap and keeps the stream; a route change reinstalls it.
//
// One engine lives as long as the call model and serves every call.
//
// Thread safety: everything runs on the owner thread except the tap, which
// only gathers the buffers and queues one frame's worth at a time to the
// owner thread through the OwnerQueue (TapBatch). Queued work does nothing
// once the engine is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/call_media_port.h"
#include "app/media/audio/capture_rate_control.h"
#include "app/media/audio/capture_resampler.h"
#include "app/media/audio/capture_silence_watch.h"
#include "app/media/audio/media_clock.h"
#include "app/media/audio/opus_codec.h"
#include "app/media/audio/opus_size_summary.h"
#include "app/media/audio/tap_batch.h"

namespace kandro::media {

// x > 1 gives 32767; otherwise max(x, −1) × 32767, truncated toward zero. A
// NaN sample gives 0.
int16_t pcm16FromFloat(float x);

class AudioCaptureEngine {
 public:
  static constexpr size_t kTapBufferFrames = 1920;
  static constexpr size_t kFrameSamples = 960;
  static constexpr size_t kPacketBytes = 4096;
  static constexpr double kMicHealthIntervalSeconds = 5.0;
  static constexpr int64_t kEncodeFailureLines = 3;
  static constexpr int32_t kDefaultBitrate = 32000;
  // At call bitrates speech comes out nearly as well at 3 as at the
  // library's default of 10 (frame correlation with the source 0.929 against
  // 0.935 at 24 kbit/s), in under half the encoding time.
  static constexpr int32_t kEncoderComplexity = 3;

  struct Capturing {
    uint32_t streamID = 0;
    uint32_t pts = 0;
    friend bool operator==(const Capturing&, const Capturing&) = default;
  };
  struct Paused {
    uint32_t streamID = 0;
    uint32_t pts = 0;
    friend bool operator==(const Paused&, const Paused&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  using State = std::variant<Capturing, Paused, Idle>;

  struct Deps {
    OwnerQueue ownerQueue;
    // Null: the system's monotonic clock.
    const MediaClock* clock = nullptr;
    std::shared_ptr<MicrophonePermission> permission =
        std::make_shared<GrantedMicrophonePermission>();
  };

  explicit AudioCaptureEngine(Deps deps);
  ~AudioCaptureEngine();
  AudioCaptureEngine(const AudioCaptureEngine&) = delete;
  AudioCaptureEngine& operator=(const AudioCaptureEngine&) = delete;

  std::function<void(const State&)> onStateChanged;
  std::function<void()> onTapTick;
  std::function<void(bool)> onSustainedSilenceStateChanged;
  std::function<void(const std::string&)> logHandler;

  // Starts capture on `streamID` when idle; `completion` runs once capture has
  // started, never when start refuses or fails. `input` must stay valid until
  // stop() or the engine's end.
  void start(uint32_t streamID, std::shared_ptr<CallMediaPort> client, AudioInput* input,
             std::function<void()> completion);
  void stop();
  void pauseTap();
  void resumeTap();
  void reinstallTap();

  int32_t targetBitrateBitsPerSecond() const { return targetBitrate_; }
  // Every assignment re-applies the bitrate to the encoder and the SDK.
  void setTargetBitrateBitsPerSecond(int32_t bps);

  const State& state() const { return state_; }
  const OpusEncoder* encoder() const { return opusEncoder_.get(); }
  bool hasResampler() const { return resampler_ != nullptr; }

 private:
  void setState(State s);
  void log(const std::string& line);
  void configureCapturePath(const AudioFormat& f);
  void refreshInputFormat();
  void installTap();
  // Removes the tap; `keepGathered`: the next tap goes on with what this one
  // gathered (a reinstall), else that is dropped.
  void removeTap(bool keepGathered);
  void process(AudioBuffer buffer, const std::shared_ptr<OpusEncoder>& encoder);
  void encodeFrame(const int16_t* samples, const std::shared_ptr<OpusEncoder>& encoder);
  void logMicHealth(const AudioBuffer& buffer);

  Deps deps_;
  SystemMediaClock systemClock_;
  // The deps' clock, else systemClock_.
  const MediaClock& clock_;
  std::shared_ptr<CallMediaPort> client_;
  std::shared_ptr<OpusEncoder> opusEncoder_;
  AudioInput* input_ = nullptr;
  std::optional<AudioFormat> inputFormat_;
  std::unique_ptr<CaptureResampler> resampler_;
  std::optional<double> ptsBaseTimeMs_;
  State state_ = Idle{};
  int32_t targetBitrate_ = kDefaultBitrate;
  std::vector<int16_t> pcmAccumulator_;
  std::vector<uint8_t> packet_;
  // The installed tap's batch; none while no tap is installed.
  std::shared_ptr<TapBatch> tapBatch_;
  CaptureRateControl rateControl_;
  bool didLogFirstTapBuffer_ = false;
  bool didLogFirstSentFrame_ = false;
  int64_t encodeFailureLogCount_ = 0;
  CaptureSilenceWatch silence_;
  OpusSizeSummary sizeSummary_;
  bool didLogFirstConvertSuccess_ = false;
  double lastMicDiagnosticLogAt_ = 0;
  // Queued work holds this weakly and stops when the engine is gone.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

std::string toString(const AudioCaptureEngine::State& s);

}  // namespace kandro::media
