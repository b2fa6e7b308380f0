// The seams of microphone capture: the input that delivers float buffers on
// its own thread, the microphone permission, and the owner thread's queue.
// The Qt adapter (QtAudioInput) and the tests implement them.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kandro::media {

struct AudioFormat {
  double sampleRate = 0;
  int channels = 0;
  friend bool operator==(const AudioFormat&, const AudioFormat&) = default;
};

// 32-bit float samples, interleaved when there is more than one channel. The
// view is valid only during the tap callback that receives it.
struct AudioBufferView {
  AudioFormat format;
  const float* data = nullptr;  // null: the buffer carries no float data
  size_t frames = 0;
};

struct AudioBuffer {
  AudioFormat format;
  std::vector<float> samples;  // frames × channels
  bool hasData = true;
  size_t frames() const {
    return format.channels > 0 ? samples.size() / static_cast<size_t>(format.channels) : 0;
  }
};

// Copies a tap buffer so that nothing of the input's memory is used after the
// callback returns. Nothing for a buffer whose size does not add up.
std::optional<AudioBuffer> copyPCMBuffer(const AudioBufferView& source);

// The microphone as the capture engine sees it. The tap runs on the input's
// capture thread; everything else is called on the owner thread.
class AudioInput {
 public:
  using Tap = std::function<void(const AudioBufferView&)>;
  virtual ~AudioInput() = default;
  // The format the input delivers now.
  virtual AudioFormat inputFormat() const = 0;
  // Replaces any tap; `bufferFrames` is the size asked for, not promised.
  virtual void installTap(size_t bufferFrames, Tap tap) = 0;
  virtual void removeTap() = 0;
  virtual bool isRunning() const = 0;
  virtual bool voiceProcessingInputMuted() const { return false; }
  // Why the last `installTap` could not start the input; nothing when it did.
  virtual std::optional<std::string> startError() const { return std::nullopt; }
};

enum class RecordPermission { granted, denied, undetermined, restricted };
std::string toString(RecordPermission p);

class MicrophonePermission {
 public:
  virtual ~MicrophonePermission() = default;
  virtual RecordPermission current() const = 0;
  // Asks the user; `answer` may run on any thread.
  virtual void request(std::function<void(bool granted)> answer) = 0;
  // The application-wide input mute.
  virtual bool inputMuted() const { return false; }
};

// A desktop session grants its programs the microphone; nothing to ask.
class GrantedMicrophonePermission final : public MicrophonePermission {
 public:
  RecordPermission current() const override { return RecordPermission::granted; }
  void request(std::function<void(bool)> answer) override { answer(true); }
};

// Runs a block later on the owner thread (the Qt main thread in the app).
using OwnerQueue = std::function<void(std::function<void()>)>;

}  // namespace kandro::media
