// PlaybackRing: the call's player. Decoded buffers are scheduled in order,
// each with a completion; the speaker pulls samples from the front, silence
// once nothing is queued. A buffer's completion runs when the speaker has
// taken its last sample, or when the ring is cleared (a stopped player lets
// every scheduled buffer go).
//
// Thread safety: every member may be called from any thread. Completions run
// on the thread that read or cleared, after the ring's lock is released, so a
// completion may schedule again.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kandro::media {

class PlaybackRing {
 public:
  using Consumed = std::function<void()>;

  void schedule(std::vector<float> samples, Consumed consumed);
  // Fills `out` with `frames` samples: queued audio first, then silence.
  // Answers how many samples came from queued audio.
  size_t read(float* out, size_t frames);
  // Lets every queued buffer go.
  void clear();
  size_t queuedSamples() const;

 private:
  struct Buffer {
    std::vector<float> samples;
    Consumed consumed;
  };
  mutable std::mutex lock_;
  std::deque<Buffer> buffers_;  // guarded by lock_
  size_t readAt_ = 0;           // guarded by lock_: offset into the front buffer
  size_t queued_ = 0;           // guarded by lock_
};

}  // namespace kandro::media
