// Audio devices that a test drives by hand: the microphone speaks when the
// test says, the speaker plays when the test asks for samples. Nothing runs
// on a thread of its own, so the engine's work happens inside those calls.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/audio_output.h"

namespace kandro::media::testing {

class HandMicrophone final : public AudioInput {
 public:
  AudioFormat format{48000, 1};
  Tap tap;

  AudioFormat inputFormat() const override { return format; }
  void installTap(size_t, Tap t) override { tap = std::move(t); }
  void removeTap() override { tap = nullptr; }
  bool isRunning() const override { return tap != nullptr; }
  // Hands `samples` (interleaved) to the tap, if one is installed.
  void speak(const std::vector<float>& samples) {
    if (tap) tap(AudioBufferView{format, samples.data(), samples.size() / format.channels});
  }
};

class HandSpeaker final : public AudioOutput {
 public:
  Pull pull;
  // The reason start() gives while it refuses; none: it starts.
  std::optional<std::string> refusal;
  int starts = 0;
  std::function<void()> changed;

  std::optional<std::string> start(Pull p) override {
    ++starts;
    if (refusal) return refusal;
    pull = std::move(p);
    return std::nullopt;
  }
  void stop() override { pull = nullptr; }
  bool isRunning() const override { return pull != nullptr; }
  void setOnConfigurationChange(std::function<void()> c) override { changed = std::move(c); }
  // What the speaker plays next; 7.0 marks samples the engine did not write.
  std::vector<float> play(size_t frames) {
    std::vector<float> out(frames, 7.0f);
    if (pull) pull(out.data(), frames);
    return out;
  }
};

}  // namespace kandro::media::testing
