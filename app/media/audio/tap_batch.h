// TapBatch: gathers a microphone tap's buffers on the capture thread until
// they hold at least one encoded frame's worth of audio, and hands them over
// as one buffer. The owner thread is then woken once per frame it can encode
// instead of once per device buffer (a 10 ms device would wake it twice for
// every 20 ms frame, and the second wake-up is the only one that encodes).
//
// Samples are handed in the order they came and none is dropped: a buffer of
// another format, or one without float data, first hands what was gathered
// and then goes on its own; `flush()` hands the rest once the tap is removed.
//
// Thread safety: `add` runs on the tap's thread; `flush` and `clear` on any
// thread once no `add` can run (the input's removeTap() has returned). One
// lock covers the gathered buffer all the same; `hand` runs under it, so it
// must not call back into the batch.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>

#include "app/media/audio/audio_input.h"

namespace kandro::media {

class TapBatch {
 public:
  using Hand = std::function<void(AudioBuffer)>;

  // `frameSeconds`: the audio one hand-over carries at least (the
  // encoder's frame). A buffer of that much or more goes at once.
  TapBatch(double frameSeconds, Hand hand);

  // False when the view cannot be copied (no channels); what was gathered
  // has been handed over first.
  bool add(const AudioBufferView& view);
  // Hands what was gathered, also less than a frame.
  void flush();
  // Drops what was gathered.
  void clear();

  // The frames a hand-over waits for at `format`'s rate.
  size_t framesFor(const AudioFormat& format) const;

 private:
  void handLocked();

  const double frameSeconds_;
  const Hand hand_;
  std::mutex mu_;
  AudioBuffer pending_;  // guarded by mu_; no samples: nothing gathered
};

}  // namespace kandro::media
