// PlaybackRing: the call's player. Decoded buffers are scheduled in order,
// each with a completion; the speaker pulls samples from the front, silence
// once nothing is queued. A buffer's completion runs when the speaker has
// taken its last sample, or when the ring is cleared (a stopped player lets
// every scheduled buffer go).
//
// The ring starts playing, and starts again after it ran dry, only once a
// priming amount is queued: decoded audio reaches it in 20 ms pieces handed
// over between threads, and playing each piece the moment it arrives would
// put a gap of silence into the voice at every late hand-over.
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
  static constexpr size_t kDefaultPrimeSamples = 1920;  // 40 ms at 48 kHz

  explicit PlaybackRing(size_t primeSamples = kDefaultPrimeSamples) : primeSamples_(primeSamples) {}

  void schedule(std::vector<float> samples, Consumed consumed);
  // Fills `out` with `frames` samples: queued audio first, then silence.
  // Answers how many samples came from queued audio.
  size_t read(float* out, size_t frames);
  // Lets every queued buffer go.
  void clear();
  size_t queuedSamples() const;
  // How often the ring ran dry while playing.
  size_t underruns() const;

 private:
  struct Buffer {
    std::vector<float> samples;
    Consumed consumed;
  };
  const size_t primeSamples_;
  mutable std::mutex lock_;
  bool priming_ = true;         // guarded by lock_
  size_t underruns_ = 0;        // guarded by lock_
  std::deque<Buffer> buffers_;  // guarded by lock_
  size_t readAt_ = 0;           // guarded by lock_: offset into the front buffer
  size_t queued_ = 0;           // guarded by lock_
};

}  // namespace kandro::media
