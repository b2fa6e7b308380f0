#include "app/notes/voice_segment_source.h"

#include <algorithm>

#include <soundtouch/SoundTouch.h>

#include "app/notes/voice_cache.h"

namespace kandro::notes {

namespace {
constexpr size_t kStretchChunk = 1024;
}

VoiceSegmentSource::VoiceSegmentSource() : stretch_(std::make_unique<soundtouch::SoundTouch>()) {
  stretch_->setSampleRate(kVoiceCacheRate);
  stretch_->setChannels(1);
}

VoiceSegmentSource::~VoiceSegmentSource() = default;

void VoiceSegmentSource::schedule(Samples samples, int64_t from, uint64_t generation, float rate) {
  std::lock_guard lock(mu_);
  samples_ = std::move(samples);
  from_ = next_ = from;
  played_ = 0;
  generation_ = generation;
  rate_ = rate;
  active_ = samples_ != nullptr;
  stretching_ = rate != 1.0f;
  flushed_ = false;
  stretch_->clear();
  stretch_->setTempo(rate);
}

void VoiceSegmentSource::stop() {
  std::lock_guard lock(mu_);
  active_ = false;
  samples_.reset();
  played_ = 0;
  stretch_->clear();
}

void VoiceSegmentSource::setRate(float rate) {
  std::lock_guard lock(mu_);
  rate_ = rate;
  // The stretcher is empty until a segment first plays at another speed;
  // from then on the segment stays on it, at whatever tempo.
  if (active_ && rate != 1.0f) stretching_ = true;
  stretch_->setTempo(rate);
}

int64_t VoiceSegmentSource::framesPlayed() const {
  std::lock_guard lock(mu_);
  if (!active_) return 0;
  const auto length = static_cast<int64_t>(samples_->size()) - from_;
  return std::min(static_cast<int64_t>(played_), length);
}

size_t VoiceSegmentSource::pullDirect(float* out, size_t frames) {
  const size_t n = std::min(frames, samples_->size() - static_cast<size_t>(next_));
  std::copy_n(samples_->data() + next_, n, out);
  next_ += static_cast<int64_t>(n);
  played_ += static_cast<double>(n);
  return n;
}

size_t VoiceSegmentSource::pullStretched(float* out, size_t frames) {
  size_t got = 0;
  while (got < frames) {
    got += stretch_->receiveSamples(out + got, static_cast<unsigned>(frames - got));
    if (got >= frames) break;
    const auto left = samples_->size() - static_cast<size_t>(next_);
    if (left > 0) {
      const size_t chunk = std::min(kStretchChunk, left);
      stretch_->putSamples(samples_->data() + next_, static_cast<unsigned>(chunk));
      next_ += static_cast<int64_t>(chunk);
    } else if (!flushed_) {
      stretch_->flush();
      flushed_ = true;
    } else {
      break;
    }
  }
  played_ += static_cast<double>(got) * rate_;
  return got;
}

void VoiceSegmentSource::pull(float* out, size_t frames) {
  std::fill(out, out + frames, 0.0f);
  uint64_t ended = 0;
  {
    std::lock_guard lock(mu_);
    if (!active_) return;
    const size_t got = stretching_ ? pullStretched(out, frames) : pullDirect(out, frames);
    if (got == frames) return;
    active_ = false;
    samples_.reset();
    played_ = 0;
    ended = generation_;
  }
  if (onEnd) onEnd(ended);
}

}  // namespace kandro::notes
