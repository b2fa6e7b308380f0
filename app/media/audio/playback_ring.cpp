#include "app/media/audio/playback_ring.h"

#include <algorithm>
#include <cmath>

namespace kandro::media {

void PlaybackRing::schedule(std::vector<float> samples, Consumed consumed) {
  if (samples.empty()) {
    if (consumed) consumed();
    return;
  }
  std::lock_guard<PriorityInheritingMutex> g(lock_);
  queued_ += samples.size();
  buffers_.push_back({std::move(samples), std::move(consumed)});
}

size_t PlaybackRing::read(float* out, size_t frames) {
  std::vector<Consumed> done;
  size_t filled = 0;
  {
    std::lock_guard<PriorityInheritingMutex> g(lock_);
    if (priming_ && queued_ >= std::max<size_t>(primeSamples_, 1)) priming_ = false;
    if (!priming_) {
      skipQuiet(frames, done);
      filled = excess_ > 0 ? readSpliced(out, frames, done) : take(out, frames, done);
      if (filled < frames) {
        priming_ = true;
        ++underruns_;
        restartWindow();
      }
    }
  }
  std::fill(out + filled, out + frames, 0.0f);
  for (Consumed& c : done) c();
  return filled;
}

size_t PlaybackRing::take(float* to, size_t n, std::vector<Consumed>& done) {
  size_t moved = 0;
  while (moved < n && !buffers_.empty()) {
    Buffer& front = buffers_.front();
    const size_t k = std::min(n - moved, front.samples.size() - readAt_);
    if (to != nullptr) {
      std::copy_n(front.samples.begin() + static_cast<std::ptrdiff_t>(readAt_), k, to + moved);
    }
    moved += k;
    readAt_ += k;
    queued_ -= k;
    if (readAt_ == front.samples.size()) {
      if (front.consumed) done.push_back(std::move(front.consumed));
      buffers_.pop_front();
      readAt_ = 0;
    }
  }
  return moved;
}

void PlaybackRing::restartWindow() {
  lowest_ = SIZE_MAX;
  windowRead_ = 0;
  excess_ = 0;
}

void PlaybackRing::skipQuiet(size_t frames, std::vector<Consumed>& done) {
  if (queued_ > primeSamples_ + kCeilingSamples) {
    // Far more than a late hand-over explains: no need to wait for the
    // second's lowest to know what only adds delay.
    restartWindow();
    excess_ = queued_ - (primeSamples_ + kFrameSamples);
  } else {
    lowest_ = std::min(lowest_, queued_);
    windowRead_ += frames;
    if (windowRead_ >= kWindowSamples) {
      excess_ = lowest_ > kSafetySamples ? lowest_ - kSafetySamples : 0;
      lowest_ = SIZE_MAX;
      windowRead_ = 0;
    }
  }
  while (excess_ > 0 && !buffers_.empty()) {
    const Buffer& front = buffers_.front();
    const size_t n = std::min({kQuietStretch, front.samples.size() - readAt_, excess_});
    const auto from = front.samples.begin() + static_cast<std::ptrdiff_t>(readAt_);
    const bool quiet = std::all_of(from, from + static_cast<std::ptrdiff_t>(n),
                                   [](float s) { return std::fabs(s) < kQuietLevel; });
    if (!quiet) return;
    take(nullptr, n, done);
    skippedQuiet_ += n;
    excess_ -= n;
  }
}

size_t PlaybackRing::readSpliced(float* out, size_t frames, std::vector<Consumed>& done) {
  const size_t floor = primeSamples_ + kSpeechPastSamples;
  const size_t over = queued_ > floor ? queued_ - floor : 0;
  const size_t cut = std::min({excess_, over, frames * kSpeechDropPerFrame / kFrameSamples});
  if (cut == 0 || queued_ < frames + cut) return take(out, frames, done);
  scratch_.resize(frames + cut);
  take(scratch_.data(), frames + cut, done);
  // The `cut` samples after the splice point are left out; the audio on
  // either side is crossfaded over `cut` samples so that no step is heard.
  const size_t fade = std::min(cut, frames);
  const size_t at = (frames - fade) / 2;
  const float* x = scratch_.data();
  std::copy_n(x, at, out);
  for (size_t i = 0; i < fade; ++i) {
    const float w = (static_cast<float>(i) + 0.5f) / static_cast<float>(fade);
    out[at + i] = x[at + i] * (1.0f - w) + x[at + i + cut] * w;
  }
  std::copy(x + at + fade + cut, x + frames + cut, out + at + fade);
  excess_ -= cut;
  splicedSpeech_ += cut;
  return frames;
}

void PlaybackRing::clear() {
  std::deque<Buffer> gone;
  {
    std::lock_guard<PriorityInheritingMutex> g(lock_);
    gone.swap(buffers_);
    readAt_ = 0;
    queued_ = 0;
    priming_ = true;
    restartWindow();
  }
  for (Buffer& b : gone) {
    if (b.consumed) b.consumed();
  }
}

size_t PlaybackRing::underruns() const {
  std::lock_guard<PriorityInheritingMutex> g(lock_);
  return underruns_;
}

size_t PlaybackRing::skippedQuiet() const {
  std::lock_guard<PriorityInheritingMutex> g(lock_);
  return skippedQuiet_;
}

size_t PlaybackRing::splicedSpeech() const {
  std::lock_guard<PriorityInheritingMutex> g(lock_);
  return splicedSpeech_;
}

size_t PlaybackRing::readySamples() const {
  std::lock_guard<PriorityInheritingMutex> g(lock_);
  if (priming_ && queued_ < std::max<size_t>(primeSamples_, 1)) return 0;
  // The most the next read may let go before it plays (skipQuiet): the
  // excess known at once past the ceiling, else what is still to go or, if
  // a read of what is held would end the second, what the second's lowest
  // gives.
  size_t letGo = excess_;
  if (queued_ > primeSamples_ + kCeilingSamples) {
    letGo = queued_ - (primeSamples_ + kFrameSamples);
  } else if (lowest_ != SIZE_MAX && windowRead_ + queued_ >= kWindowSamples) {
    const size_t lowest = std::min(lowest_, queued_);
    if (lowest > kSafetySamples) letGo = std::max(letGo, lowest - kSafetySamples);
  }
  return queued_ > letGo ? queued_ - letGo : 0;
}

size_t PlaybackRing::queuedSamples() const {
  std::lock_guard<PriorityInheritingMutex> g(lock_);
  return queued_;
}

}  // namespace kandro::media
