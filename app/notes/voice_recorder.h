// VoiceRecorder: records one voice note at a time from the microphone into an
// Ogg Opus file.
//
// It taps the input, brings it to 16-bit mono at 48 kHz, cuts 20 ms frames of
// 960 samples, measures each frame's loudness, encodes it with Opus (32 kbit/s,
// variable bitrate) and appends the packet to an Ogg Opus writer. Stopping
// pads the last frame with silence until the packets' sample counts add up to
// the pre-skip plus the recorded samples, so that the file decodes to exactly
// the recorded length, and answers the duration and 64 waveform bytes.
//
// Every recording gets a new input from `Deps::makeInput`. The recorder asks
// for no permission: on this platform an input that fails to start is the
// refusal, and `start` reports it.
//
// Thread safety: `start`, `stop` and `cancel` are called from one thread (the
// main thread), one recording at a time, never from the encoding queue: they
// wait on it. The tap runs on the input's thread and only converts; encoding,
// the file writes and `onLevel` run on the recorder's serial encoding queue.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/media/audio/audio_input.h"
#include "app/notes/voice_levels.h"
#include "internal/errors/error.h"

namespace kandro::notes {

// No Opus encoder could be made (the media preparation's `unreadable`).
KANDRO_SENTINEL inline const Error ErrVoiceUnreadable =
    errors::sentinel("voice recorder: unreadable");

// The input has no sample rate or no channel; the text is the description,
// "input 0.0 Hz 0 ch" for a missing input. Find it with errors::as.
class VoiceNoInput final : public ErrorValue {
 public:
  explicit VoiceNoInput(std::string description) : description_(std::move(description)) {}
  std::string message() const override { return description_; }
  const std::string& description() const { return description_; }
  static std::string describe(const media::AudioFormat& format);

 private:
  std::string description_;
};

struct VoiceRecording {
  int64_t durationMs = 0;
  VoiceLevels waveform{};
};

class VoiceRecorder {
 public:
  static constexpr double kSampleRate = 48000.0;
  static constexpr size_t kFrameSamples = 960;
  static constexpr size_t kTapBufferFrames = 4800;
  static constexpr int32_t kBitrate = 32000;
  static constexpr size_t kPacketBytes = 4096;
  static constexpr int kFallbackPreSkip = 312;

  struct Deps {
    // A new input for each recording; null counts as an input without format.
    std::function<std::unique_ptr<media::AudioInput>()> makeInput;
  };

  explicit VoiceRecorder(Deps deps);
  // Removes the tap and closes an open file without finishing it.
  ~VoiceRecorder();
  VoiceRecorder(const VoiceRecorder&) = delete;
  VoiceRecorder& operator=(const VoiceRecorder&) = delete;

  // The live level, min(4 × frame RMS, 1), once per 960-sample frame, on the
  // encoding queue. Set before `start`; each start takes the current value.
  std::function<void(float)> onLevel;

  // Begins a recording into a new file at `path`. Errors, in the order they
  // are checked: VoiceNoInput; ErrVoiceUnreadable (no file is created); the
  // writer's error; the input's start failure (the file then stays open until
  // the next operation).
  Status start(const std::filesystem::path& path);
  // Ends the recording and closes the file. Nothing when no recording was
  // open or no sample arrived.
  std::optional<VoiceRecording> stop();
  // Ends the recording and deletes `path` (the file given to start); best
  // effort, no error.
  void cancel(const std::filesystem::path& path);

 private:
  struct Shared;
  void endCapture();

  Deps deps_;
  std::unique_ptr<media::AudioInput> input_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace kandro::notes
