#include "app/media/audio/audio_backlog_tracker.h"

#include <algorithm>

namespace kandro::media {

bool AudioBacklogTracker::admit(int64_t frames, double sampleRate) {
  std::lock_guard guard(lock_);
  if (scheduledMs_ > kMaxBacklogMs) return false;
  scheduledMs_ += static_cast<double>(frames) / sampleRate * 1000.0;
  return true;
}

void AudioBacklogTracker::release(double ms) {
  std::lock_guard guard(lock_);
  scheduledMs_ = std::max(0.0, scheduledMs_ - ms);
}

void AudioBacklogTracker::reset() {
  std::lock_guard guard(lock_);
  scheduledMs_ = 0;
}

double AudioBacklogTracker::scheduledMs() const {
  std::lock_guard guard(lock_);
  return scheduledMs_;
}

}  // namespace kandro::media
