// DuplexAudioEngine: the one audio engine of a call. Its input side is the
// microphone brought to 48 kHz mono and cleaned by the echo canceller, handed
// to the capture engine as an AudioInput (`input()`); its output side is a
// player whose scheduled buffers the speaker pulls (PlaybackRing). What the
// speaker plays is the echo canceller's far end, so the peer does not hear
// itself back. Voice processing is switched on per side; echo is removed
// only while both sides have it. The speaker is told what the player holds
// ready (AudioOutput::setSourceHolds).
//
// Thread safety: the control members run on the owner thread. The speaker's
// pulls and the microphone's taps run on the devices' threads and share only
// the ring, the echo canceller and the atomics below.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/audio_output.h"
#include "app/media/audio/capture_resampler.h"
#include "app/media/audio/echo_canceller.h"
#include "app/media/audio/playback_ring.h"

namespace kandro::media {

class DuplexAudioEngine {
 public:
  enum class Side { input, output };
  static constexpr double kSampleRate = 48000.0;

  // `makeEchoCanceller` runs when voice processing is first switched on; none
  // or a null answer: voice processing is not available.
  // `primeSamples`: what the player holds before it starts (PlaybackRing).
  DuplexAudioEngine(std::unique_ptr<AudioInput> microphone, std::unique_ptr<AudioOutput> speaker,
                    std::function<std::unique_ptr<EchoCanceller>()> makeEchoCanceller,
                    size_t primeSamples = PlaybackRing::kDefaultPrimeSamples);
  ~DuplexAudioEngine();
  DuplexAudioEngine(const DuplexAudioEngine&) = delete;
  DuplexAudioEngine& operator=(const DuplexAudioEngine&) = delete;

  // The reason when voice processing cannot be switched on for `side`.
  std::optional<std::string> enableVoiceProcessing(Side side);
  bool echoCancelling() const { return cancelling_.load(); }

  // Starts the speaker; the reason when it does not start.
  std::optional<std::string> start();
  void stop();
  bool isRunning() const;

  // The player: while it plays, the speaker takes the scheduled buffers;
  // stopping it lets them all go (their completions run).
  bool playerIsPlaying() const { return playing_.load(); }
  void playPlayer();
  void stopPlayer();
  void setPlayerVolume(float volume) { volume_.store(volume); }
  float playerVolume() const { return volume_.load(); }
  // `consumed` runs on the speaker's thread once the buffer was played, or
  // when the player stops.
  void schedule(std::vector<float> samples, PlaybackRing::Consumed consumed);
  size_t scheduledSamples() const { return ring_.queuedSamples(); }
  size_t playerUnderruns() const { return ring_.underruns(); }
  // Samples the player let go to take back delay (PlaybackRing).
  size_t playerSkippedQuiet() const { return ring_.skippedQuiet(); }
  size_t playerSplicedSpeech() const { return ring_.splicedSpeech(); }

  // The microphone after the echo canceller, 48 kHz mono.
  AudioInput& input() { return input_; }

  // `changed` runs on the owner thread when the system's devices change.
  void setOnConfigurationChange(std::function<void()> changed);

 private:
  class ProcessedInput final : public AudioInput {
   public:
    explicit ProcessedInput(DuplexAudioEngine& engine) : engine_(engine) {}
    AudioFormat inputFormat() const override { return {kSampleRate, 1}; }
    void installTap(size_t bufferFrames, Tap tap) override;
    void removeTap() override;
    bool isRunning() const override;
    bool voiceProcessingInputMuted() const override;
    std::optional<std::string> startError() const override;

   private:
    DuplexAudioEngine& engine_;
  };

  // Device threads.
  void pull(float* out, size_t frames);
  void captured(const AudioBufferView& view);

  std::unique_ptr<AudioInput> microphone_;
  std::unique_ptr<AudioOutput> speaker_;
  std::function<std::unique_ptr<EchoCanceller>()> makeEchoCanceller_;
  ProcessedInput input_{*this};
  PlaybackRing ring_;

  // Made on the owner thread before either device runs; kept to the end.
  std::unique_ptr<EchoCanceller> echoCanceller_;
  bool inputProcessing_ = false;
  bool outputProcessing_ = false;
  std::atomic<bool> cancelling_{false};
  std::atomic<bool> playing_{false};
  std::atomic<float> volume_{1.0f};

  // Speaker thread only.
  std::vector<float> farEnd_;
  // Microphone thread only (and the owner thread while no tap runs).
  std::unique_ptr<CaptureResampler> resampler_;
  std::vector<float> nearEnd_;

  std::mutex tapLock_;
  AudioInput::Tap tap_;  // guarded by tapLock_
};

}  // namespace kandro::media
