// The speaker as the call's audio engine sees it: an output that pulls mono
// 48 kHz float samples on its own thread while it runs. The Qt adapter
// (QtAudioOutput) and the test devices implement it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kandro::media {

class AudioOutput {
 public:
  // Fills `out` with `frames` samples; runs on the output's thread.
  using Pull = std::function<void(float* out, size_t frames)>;
  // How many samples the pulls can give now from audio the source holds
  // (the rest of a pull is silence); runs on the output's thread.
  using Holds = std::function<size_t()>;

  virtual ~AudioOutput() = default;
  // Starts pulling through `pull`; the reason when the output cannot start.
  virtual std::optional<std::string> start(Pull pull) = 0;
  // Stops pulling; no pull runs after it returns.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
  // Set before `start`. An output that writes to its device on a timer of
  // its own takes no more than `holds` answers while its device still has
  // enough queued (refill_amount.h); outputs that pull when the device asks
  // ignore it.
  virtual void setSourceHolds(Holds holds) { (void)holds; }
  // `changed` runs on the owner thread whenever the system's audio devices
  // change; outputs that cannot tell never run it.
  virtual void setOnConfigurationChange(std::function<void()> changed) { (void)changed; }
};

}  // namespace kandro::media
