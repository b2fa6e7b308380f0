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
// Once playing, the ring lets go of what it holds and never needs. What
// arrives late after a stall of the thread that hands the audio over comes
// all at once, and played as it came it would stay that much late for the
// rest of the call. The lowest amount the ring held at a read over each
// second of play, less what one read and a late hand-over take, is audio
// that only adds delay (at once, without waiting for the second's end, when
// the ring holds over 200 ms past its priming amount). That excess goes
// gradually, never as one jump a listener would hear as a break: quiet
// stretches at the front are skipped whole, so the pauses between words
// absorb it, and while the ring holds over 150 ms past its priming amount,
// speech is played 15 % faster too (3 ms of every 20 ms spliced out with a
// crossfade). Skipped buffers still run their completions.
//
// Thread safety: every member may be called from any thread. Completions run
// on the thread that read or cleared, after the ring's lock is released, so a
// completion may schedule again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "app/media/audio/priority_inheriting_mutex.h"

namespace kandro::media {

class PlaybackRing {
 public:
  using Consumed = std::function<void()>;
  static constexpr size_t kDefaultPrimeSamples = 1920;  // 40 ms at 48 kHz
  // What the lowest amount of a second keeps: one read of the speaker and
  // a hand-over 10 ms late.
  static constexpr size_t kSafetySamples = 960;    // 20 ms at 48 kHz
  static constexpr size_t kWindowSamples = 48000;  // 1 s of play at 48 kHz
  // Past the priming amount and this much, the excess is known at once: it
  // is everything over the priming amount and one frame.
  static constexpr size_t kCeilingSamples = 9600;  // 200 ms at 48 kHz
  static constexpr size_t kFrameSamples = 960;     // 20 ms at 48 kHz
  // The stretch judged quiet or not at a time, and its loudest sample then.
  static constexpr size_t kQuietStretch = 240;  // 5 ms at 48 kHz
  static constexpr float kQuietLevel = 0.01f;   // -40 dBFS
  // Speech with excess to let go, while the ring holds more than the
  // priming amount and kSpeechPastSamples: this share of what a read plays
  // more is taken from the queue and spliced out.
  static constexpr size_t kSpeechPastSamples = 7200;  // 150 ms at 48 kHz
  static constexpr size_t kSpeechDropPerFrame = 144;  // 3 ms of every 20 ms

  explicit PlaybackRing(size_t primeSamples = kDefaultPrimeSamples) : primeSamples_(primeSamples) {}

  void schedule(std::vector<float> samples, Consumed consumed);
  // Fills `out` with `frames` samples: queued audio first, then silence.
  // Answers how many samples came from queued audio.
  size_t read(float* out, size_t frames);
  // Lets every queued buffer go.
  void clear();
  size_t queuedSamples() const;
  // What the next read surely gives from queued audio: nothing while the
  // ring waits for its priming amount, else what it holds less the most
  // that read may let go.
  size_t readySamples() const;
  // How often the ring ran dry while playing.
  size_t underruns() const;
  // Samples let go to come back to what the call needs: quiet ones skipped
  // whole, and speech spliced out.
  size_t skippedQuiet() const;
  size_t splicedSpeech() const;

 private:
  struct Buffer {
    std::vector<float> samples;
    Consumed consumed;
  };
  const size_t primeSamples_;
  mutable PriorityInheritingMutex lock_;
  bool priming_ = true;         // guarded by lock_
  size_t underruns_ = 0;        // guarded by lock_
  std::deque<Buffer> buffers_;  // guarded by lock_
  size_t readAt_ = 0;           // guarded by lock_: offset into the front buffer
  size_t queued_ = 0;           // guarded by lock_
  size_t skippedQuiet_ = 0;     // guarded by lock_
  size_t splicedSpeech_ = 0;    // guarded by lock_
  size_t lowest_ = SIZE_MAX;    // guarded by lock_: over the current second
  size_t windowRead_ = 0;       // guarded by lock_
  size_t excess_ = 0;           // guarded by lock_: still to let go
  std::vector<float> scratch_;  // guarded by lock_: a spliced read's input

  // With lock_ held: moves up to `n` samples from the front to `to` (or
  // drops them when `to` is null), their buffers' completions moved to
  // `done`. Answers how many.
  size_t take(float* to, size_t n, std::vector<Consumed>& done);
  // With lock_ held, before a read of `frames`: notes the amount held,
  // works out the excess and skips what of it is quiet at the front.
  void skipQuiet(size_t frames, std::vector<Consumed>& done);
  // With lock_ held: a read of `frames` into `out` that lets go of up to
  // kSpeechDropPerFrame per frame of the excess. Answers what it filled.
  size_t readSpliced(float* out, size_t frames, std::vector<Consumed>& done);
  // With lock_ held: a new second of play starts with nothing to let go.
  void restartWindow();
};

}  // namespace kandro::media
