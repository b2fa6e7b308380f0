// FarEndQueue: the speaker's 10 ms frames on their way to the echo canceller,
// which analyses them on the microphone's thread just before the next
// microphone frame. The speaker's thread only copies a frame in: it never
// waits for the canceller's work on the microphone's side, and every frame
// it played before a microphone frame is analysed before that frame, in the
// order played.
//
// The queue holds the last second of frames: while no microphone frame comes
// (muted, no tap) the oldest go, as the canceller would have let them go
// from its own far-end history by then.
//
// Thread safety: `push` from one thread (the speaker's), `drain` from one
// other (the microphone's); one lock, held for a copy, guards the frames.
// Nothing is allocated after construction.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <span>
#include <vector>

namespace kandro::media {

class FarEndQueue {
 public:
  static constexpr size_t kCapacityFrames = 100;  // 1 s of 10 ms frames

  explicit FarEndQueue(size_t frameSamples);

  // Copies one frame of `frameSamples` in; a frame of another size is
  // ignored. Full: the oldest frame goes.
  void push(std::span<const float> frame);
  // Hands every waiting frame to `analyse`, oldest first, and empties the
  // queue. `analyse` runs without the lock: a push meanwhile waits for the
  // next drain.
  void drain(const std::function<void(std::span<const float>)>& analyse);

 private:
  const size_t frameSamples_;
  std::mutex mu_;
  std::vector<float> ring_;  // guarded by mu_; kCapacityFrames frames
  size_t head_ = 0;          // guarded by mu_; the oldest frame's slot
  size_t count_ = 0;         // guarded by mu_
  // Drain thread only: the frames taken out of the ring for one drain.
  std::vector<float> taken_;
};

}  // namespace kandro::media
