// Decoded call audio on its way to the player: the frames held while the
// playback format does not exist yet (at most the newest 50, one second),
// and the conversion of 16-bit samples into the player's float samples.
//
// Thread safety: `PendingPCMFrames` is not thread-safe (its owner,
// ReceivedCallAudio, guards it with its lock); `pcmToFloat` is a pure
// function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace kandro::calls {

// One channel at 48 kHz: 960 samples for a full 20 ms turn, fewer after a
// short concealment.
using PCMFrame = std::vector<int16_t>;

class PendingPCMFrames {
 public:
  static constexpr std::size_t kMaxFrames = 50;

  // Holds the frame; beyond 50, the oldest go.
  void push(PCMFrame frame);
  // The held frames in arrival order; leaves none held.
  std::vector<PCMFrame> take();
  std::size_t size() const { return frames_.size(); }
  void clear() { frames_.clear(); }

 private:
  std::deque<PCMFrame> frames_;
};

// Each sample s becomes s / 32768, within -1.0 … 1.0. `out` holds at least
// as many samples as `in`.
void pcmToFloat(std::span<const int16_t> in, std::span<float> out);

}  // namespace kandro::calls
