// VoiceSegmentSource: the player's playback node. It holds one scheduled
// segment of a decoded note (from a start frame to the note's end) and feeds
// it to the audio output's pull, through a time stretcher that changes the
// speed and keeps the pitch when the rate is not 1. It counts the note's
// frames played back so far and reports once when the segment has been
// played to its end.
//
// Thread safety: `pull` runs on the output's thread, everything else on the
// player's thread; one mutex guards the segment. `onEnd` is called on the
// output's thread with no lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace soundtouch {
class SoundTouch;
}

namespace kandro::notes {

class VoiceSegmentSource {
 public:
  using Samples = std::shared_ptr<const std::vector<float>>;

  VoiceSegmentSource();
  ~VoiceSegmentSource();
  VoiceSegmentSource(const VoiceSegmentSource&) = delete;
  VoiceSegmentSource& operator=(const VoiceSegmentSource&) = delete;

  // Told the generation of a segment played to its end, on the output's
  // thread. Set before the first schedule.
  std::function<void(uint64_t generation)> onEnd;

  // Replaces any segment with samples [from, end) of `samples`.
  void schedule(Samples samples, int64_t from, uint64_t generation, float rate);
  // Drops the segment; nothing more is reported for it.
  void stop();
  void setRate(float rate);
  // Frames of the note played back since the segment began; 0 when none is
  // scheduled (after a stop or the end).
  int64_t framesPlayed() const;

  // The output's pull: `frames` mono samples, silence where nothing plays.
  void pull(float* out, size_t frames);

 private:
  size_t pullDirect(float* out, size_t frames);
  size_t pullStretched(float* out, size_t frames);

  mutable std::mutex mu_;
  Samples samples_;
  int64_t next_ = 0;  // next frame of the note handed to playback
  int64_t from_ = 0;
  double played_ = 0;  // note frames played back, fractional at rates above 1
  uint64_t generation_ = 0;
  float rate_ = 1.0f;
  bool active_ = false;
  bool stretching_ = false;
  bool flushed_ = false;
  std::unique_ptr<soundtouch::SoundTouch> stretch_;
};

}  // namespace kandro::notes
