#include "app/media/audio/audio_playout_queue.h"

#include <algorithm>
#include <cmath>

namespace kandro::media {

void AudioPlayoutQueue::recordTransit(uint32_t seq, double arrivalMs) {
  const double sample = arrivalMs - 20.0 * static_cast<double>(seq);
  if (transit_.size() < kTransitCapacity) {
    transit_.push_back(sample);
  } else {
    transit_[transitAt_] = sample;
    transitAt_ = (transitAt_ + 1) % kTransitCapacity;
  }
  if (++pushesSinceRetarget_ < kPushesPerRetarget || transit_.empty()) return;
  const auto [lo, hi] = std::minmax_element(transit_.begin(), transit_.end());
  const double spread = *hi - *lo;
  pushesSinceRetarget_ = 0;
  const auto candidate = std::clamp<int64_t>(
      static_cast<int64_t>(std::ceil(spread / static_cast<double>(kFrameMs))) + kJitterMarginFrames,
      kMinTarget, kMaxTarget);
  target_ = candidate > target_ ? candidate : std::max(candidate, target_ - 1);
  counters.targetPeakMs = std::max(counters.targetPeakMs, kFrameMs * target_);
}

void AudioPlayoutQueue::push(uint32_t seq, Packet packet, double arrivalMs) {
  recordTransit(seq, arrivalMs);
  if (!next_) {
    next_ = seq;
  } else if (seq < *next_) {
    if (started_) {
      ++counters.late;
      return;
    }
    next_ = seq;
  }
  frames_[seq] = std::move(packet);

  const auto limit = static_cast<size_t>(target_ + kOverflowMargin);
  if (frames_.size() > limit) {
    const size_t drop = frames_.size() - static_cast<size_t>(target_);
    frames_.erase(frames_.begin(), std::next(frames_.begin(), static_cast<std::ptrdiff_t>(drop)));
    counters.overflowed += static_cast<int64_t>(drop);
    next_ = frames_.begin()->first;
  }
}

AudioPlayoutQueue::PullResult AudioPlayoutQueue::pull() {
  using Kind = Action::Kind;
  if (!next_) return {std::nullopt, {Kind::silence, {}}};
  if (!started_) {
    if (static_cast<int64_t>(frames_.size()) < target_) return {std::nullopt, {Kind::silence, {}}};
    if (counters.played == 0) {
      // Samples gathered while buffering do not count.
      transit_.clear();
      transitAt_ = 0;
      target_ = kMinTarget;
      counters.targetPeakMs = 0;
    }
    started_ = true;
  }

  const uint32_t due = *next_;
  if (auto it = frames_.find(due); it != frames_.end()) {
    Packet packet = std::move(it->second);
    frames_.erase(it);
    next_ = due + 1;
    emptyPulls_ = 0;
    waitedForGap_ = false;
    ++counters.played;
    counters.targetSumMs += kFrameMs * target_;
    ++pullsSinceSkip_;

    const int64_t backlog = static_cast<int64_t>(frames_.size()) - target_;
    int64_t threshold = 0;  // no skip
    if (backlog > 9) {
      threshold = 2;
    } else if (backlog >= 4) {
      threshold = 5;
    } else if (backlog >= 2) {
      threshold = 15;
    }
    if (threshold > 0 && pullsSinceSkip_ >= threshold) {
      if (auto after = frames_.find(*next_); after != frames_.end()) {
        Packet playNow = std::move(after->second);
        frames_.erase(after);
        next_ = *next_ + 1;
        pullsSinceSkip_ = 0;
        ++counters.skipped;
        return {std::move(packet), {Kind::play, std::move(playNow)}};
      }
    }
    return {std::nullopt, {Kind::play, std::move(packet)}};
  }

  if (frames_.empty()) {
    ++emptyPulls_;
    if (emptyPulls_ >= kRearmEmptyPulls) started_ = false;
    return {std::nullopt,
            {emptyPulls_ <= kConcealingEmptyPulls ? Kind::conceal : Kind::silence, {}}};
  }
  if (!waitedForGap_ && frames_.size() == 1) {
    // The missing packet may still arrive before the next turn.
    waitedForGap_ = true;
    return {std::nullopt, {Kind::conceal, {}}};
  }
  waitedForGap_ = false;
  ++counters.concealed;
  const uint32_t lowest = frames_.begin()->first;
  if (static_cast<uint32_t>(lowest - due) < kGapReorderWindow) {
    next_ = due + 1;
  } else {
    next_ = lowest;
  }
  if (auto after = frames_.find(due + 1); after != frames_.end()) {
    return {std::nullopt, {Kind::recover, after->second}};
  }
  return {std::nullopt, {Kind::conceal, {}}};
}

}  // namespace kandro::media
