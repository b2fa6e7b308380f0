#include "app/media/audio/far_end_queue.h"

#include <algorithm>

namespace kandro::media {

FarEndQueue::FarEndQueue(size_t frameSamples)
    : frameSamples_(frameSamples),
      ring_(kCapacityFrames * frameSamples),
      taken_(kCapacityFrames * frameSamples) {}

void FarEndQueue::push(std::span<const float> frame) {
  if (frame.size() != frameSamples_) return;
  std::lock_guard<std::mutex> g(mu_);
  if (count_ == kCapacityFrames) {
    head_ = (head_ + 1) % kCapacityFrames;
    --count_;
  }
  const size_t slot = (head_ + count_) % kCapacityFrames;
  std::copy(frame.begin(), frame.end(),
            ring_.begin() + static_cast<std::ptrdiff_t>(slot * frameSamples_));
  ++count_;
}

void FarEndQueue::drain(const std::function<void(std::span<const float>)>& analyse) {
  size_t n = 0;
  {
    std::lock_guard<std::mutex> g(mu_);
    for (; n < count_; ++n) {
      const auto from = ring_.begin() + static_cast<std::ptrdiff_t>(
                                            ((head_ + n) % kCapacityFrames) * frameSamples_);
      std::copy(from, from + static_cast<std::ptrdiff_t>(frameSamples_),
                taken_.begin() + static_cast<std::ptrdiff_t>(n * frameSamples_));
    }
    head_ = 0;
    count_ = 0;
  }
  for (size_t i = 0; i < n; ++i) {
    analyse(std::span<const float>(taken_.data() + i * frameSamples_, frameSamples_));
  }
}

}  // namespace kandro::media
