// Stand-in audio devices that keep real time, for the call tests and the
// call benchmark: a microphone that speaks a recorded signal once and then
// stays silent, and a speaker that records everything it is given. Both run
// on a thread of their own that wakes on the steady clock, so audio flows at
// the pace a real device would set: the speaker every 10 ms, the microphone
// once per buffer of the size its tap asks for, within 10 to 20 ms as the
// system's input delivers them. They run at the audio threads' real-time
// priority as a real device's thread runs: at ordinary priority a busy
// machine held the speaker's ticks back and then let them come all at once,
// and the player, handed its audio on time, ran dry in the burst.
//
// Thread safety: the control members from one thread; the recordings and
// their times may be read from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/audio_output.h"

namespace kandro::media::testing {

// Runs `tick` every `period` on its own thread between start() and stop();
// stop() returns after the last tick.
class Pacer {
 public:
  ~Pacer() { stop(); }
  void start(std::chrono::microseconds period, std::function<void()> tick);
  void stop();
  bool running() const { return thread_.joinable(); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;  // guarded by mu_
  std::thread thread_;
};

using SteadyTime = std::chrono::steady_clock::time_point;

class PacedMicrophone final : public AudioInput {
 public:
  static constexpr size_t kShortestBuffer = 480;  // 10 ms
  static constexpr size_t kLongestBuffer = 960;   // 20 ms

  // `signal`: 48 kHz mono, spoken from the first tap on.
  explicit PacedMicrophone(std::vector<float> signal) : signal_(std::move(signal)) {}
  ~PacedMicrophone() override { removeTap(); }

  AudioFormat inputFormat() const override { return {48000, 1}; }
  void installTap(size_t bufferFrames, Tap tap) override;
  void removeTap() override;
  bool isRunning() const override { return pacer_.running(); }

  // When the signal's first sample went to the tap; none before.
  std::optional<SteadyTime> signalStartedAt() const;
  const std::vector<float>& signal() const { return signal_; }

 private:
  void tick();

  const std::vector<float> signal_;
  mutable std::mutex mu_;
  Tap tap_;                              // guarded by mu_
  size_t at_ = 0;                        // guarded by mu_
  std::optional<SteadyTime> startedAt_;  // guarded by mu_
  std::vector<float> block_;             // guarded by mu_: one tap buffer
  Pacer pacer_;
};

class RecordingSpeaker final : public AudioOutput {
 public:
  // `keep` false: only counts what it plays (a long run measuring memory).
  explicit RecordingSpeaker(bool keep = true) : keep_(keep) {}
  ~RecordingSpeaker() override { stop(); }

  std::optional<std::string> start(Pull pull) override;
  void stop() override;
  bool isRunning() const override { return pacer_.running(); }

  // Everything played so far, and when its first sample was played.
  std::vector<float> recording() const;
  std::optional<SteadyTime> recordingStartedAt() const;
  size_t playedFrames() const;

 private:
  const bool keep_;
  mutable std::mutex mu_;
  size_t played_ = 0;                    // guarded by mu_
  Pull pull_;                            // guarded by mu_
  std::vector<float> recording_;         // guarded by mu_
  std::optional<SteadyTime> startedAt_;  // guarded by mu_
  Pacer pacer_;
};

// The cross-correlation of what was heard against what was spoken.
struct Correlation {
  double peak = 0;               // normalised, −1 … 1
  std::ptrdiff_t lagFrames = 0;  // where `heard` best matches `spoken`
};
// Searches the lags `firstLag` … `lastLag` of `heard` behind `spoken`,
// normalised by the energies of the two overlapping parts. `from` and
// `frames` pick the part of `spoken` compared (all of it by default).
Correlation crossCorrelate(const std::vector<float>& spoken, const std::vector<float>& heard,
                           size_t firstLag, size_t lastLag, size_t from = 0,
                           size_t frames = SIZE_MAX);
// The same, window by window of `windowFrames` of `spoken` (windows of
// near silence left out), each with its own best lag: the median peak and
// the median lag. A player that once ran dry shifts the rest of what was
// heard; the windows after it still line up.
Correlation crossCorrelateByWindow(const std::vector<float>& spoken,
                                   const std::vector<float>& heard, size_t firstLag, size_t lastLag,
                                   size_t windowFrames);

}  // namespace kandro::media::testing
