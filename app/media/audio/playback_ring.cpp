#include "app/media/audio/playback_ring.h"

#include <algorithm>

namespace kandro::media {

void PlaybackRing::schedule(std::vector<float> samples, Consumed consumed) {
  if (samples.empty()) {
    if (consumed) consumed();
    return;
  }
  std::lock_guard<std::mutex> g(lock_);
  queued_ += samples.size();
  buffers_.push_back({std::move(samples), std::move(consumed)});
}

size_t PlaybackRing::read(float* out, size_t frames) {
  std::vector<Consumed> done;
  size_t filled = 0;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (priming_ && queued_ >= std::max<size_t>(primeSamples_, 1)) priming_ = false;
    while (!priming_ && filled < frames && !buffers_.empty()) {
      Buffer& front = buffers_.front();
      const size_t n = std::min(frames - filled, front.samples.size() - readAt_);
      std::copy_n(front.samples.begin() + static_cast<std::ptrdiff_t>(readAt_), n, out + filled);
      filled += n;
      readAt_ += n;
      queued_ -= n;
      if (readAt_ == front.samples.size()) {
        if (front.consumed) done.push_back(std::move(front.consumed));
        buffers_.pop_front();
        readAt_ = 0;
      }
    }
    if (!priming_ && filled < frames) {
      priming_ = true;
      ++underruns_;
    }
  }
  std::fill(out + filled, out + frames, 0.0f);
  for (Consumed& c : done) c();
  return filled;
}

void PlaybackRing::clear() {
  std::deque<Buffer> gone;
  {
    std::lock_guard<std::mutex> g(lock_);
    gone.swap(buffers_);
    readAt_ = 0;
    queued_ = 0;
    priming_ = true;
  }
  for (Buffer& b : gone) {
    if (b.consumed) b.consumed();
  }
}

size_t PlaybackRing::underruns() const {
  std::lock_guard<std::mutex> g(lock_);
  return underruns_;
}

size_t PlaybackRing::queuedSamples() const {
  std::lock_guard<std::mutex> g(lock_);
  return queued_;
}

}  // namespace kandro::media
