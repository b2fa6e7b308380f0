#include "pkg/stream/window_controller.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

#include "internal/config/config.h"
#include "pkg/stream/rtt_stats.h"

namespace kandro::stream {
namespace {

// A positive integer setting, or `def` when there is no registry or the value
// is unset, not an integer, or 0 or less.
int64_t positiveSetting(const char* key, int64_t def) {
  if (!config::HasRegistry()) return def;
  const int64_t v = config::GetInt(key);
  return v > 0 ? v : def;
}

int64_t clampWindow(int64_t n) { return std::clamp(n, kMinWindow, kMaxWindow); }
int64_t clampChunk(int64_t n) { return std::clamp(n, kMinChunkSize, kMaxChunkSize); }

}  // namespace

WindowController::WindowController(Clock now)
    : now_(now ? std::move(now) : Clock([] { return std::chrono::steady_clock::now(); })),
      windowSize_(positiveSetting(kWindowDefaultKey, kDefaultWindow)),
      chunkSize_(positiveSetting(kChunkSizeDefaultKey, kDefaultChunkSize)) {}

std::unique_ptr<WindowController> NewWindowController(Clock now) {
  return std::make_unique<WindowController>(std::move(now));
}

void WindowController::MarkSent(int64_t index) {
  std::lock_guard lock(mu_);
  sendTimes_[index] = now_();
  ++inFlight_;
}

bool WindowController::CanSend() {
  std::lock_guard lock(mu_);
  return windowSize_ > inFlight_;
}

SendSizes WindowController::OnAck(FileAckHints hints) {
  std::lock_guard lock(mu_);
  const TimePoint now = now_();

  if (hints.AckedUpTo > lastAckedIdx_) {
    // lastAckedIdx_ never drops below -1, so the true difference lies in
    // 1..2^63 and is exact in unsigned arithmetic even for an index near the
    // top of the range.
    const uint64_t freed =
        static_cast<uint64_t>(hints.AckedUpTo) - static_cast<uint64_t>(lastAckedIdx_);
    inFlight_ =
        freed >= static_cast<uint64_t>(inFlight_) ? 0 : inFlight_ - static_cast<int64_t>(freed);
    lastAckedIdx_ = hints.AckedUpTo;

    const auto covered = sendTimes_.upper_bound(hints.AckedUpTo);
    for (auto it = sendTimes_.begin(); it != covered; ++it) addRttSample(now - it->second);
    sendTimes_.erase(sendTimes_.begin(), covered);
    lastAckTime_ = now;
  } else if (lastAckTime_) {
    lastAckTime_ = now;
  }

  // A repeated acknowledgement may still cover a chunk sent again after the
  // first one (a resend below the acknowledged index): take the oldest such
  // send as a round-trip sample. After new progress nothing is left to cover.
  if (lastAckTime_ && !sendTimes_.empty()) {
    auto oldest = sendTimes_.begin();
    for (auto it = std::next(oldest); it != sendTimes_.end(); ++it) {
      if (it->second < oldest->second) oldest = it;
    }
    if (oldest->first <= hints.AckedUpTo) {
      addRttSample(now - oldest->second);
      sendTimes_.erase(oldest);
    }
  }

  adjustWindow(hints.SuggestedWindow);
  adjustChunkSize(hints.SuggestedChunk);
  return {windowSize_, chunkSize_};
}

void WindowController::OnTimeout() {
  std::lock_guard lock(mu_);
  windowSize_ = std::max(windowSize_ / 2, kMinWindow);
}

int64_t WindowController::WindowSize() {
  std::lock_guard lock(mu_);
  return windowSize_;
}

int64_t WindowController::ChunkSize() {
  std::lock_guard lock(mu_);
  return chunkSize_;
}

int64_t WindowController::InFlight() {
  std::lock_guard lock(mu_);
  return inFlight_;
}

void WindowController::SetWindowSize(int64_t n) {
  std::lock_guard lock(mu_);
  windowSize_ = clampWindow(n);
}

void WindowController::SetChunkSize(int64_t n) {
  std::lock_guard lock(mu_);
  chunkSize_ = clampChunk(n);
}

void WindowController::addRttSample(std::chrono::nanoseconds sample) {
  rttSamples_[rttIdx_] = sample.count();
  rttIdx_ = (rttIdx_ + 1) % kRttSamples;
}

bool WindowController::isRTTStable() const { return rttIsSteady(rttSamples_); }

// Called with mu_ held.
void WindowController::adjustWindow(int64_t suggested) {
  if (suggested > 0) {
    const int64_t s = clampWindow(suggested);
    const bool idle = inFlight_ < kBusyInFlight;
    if (s > windowSize_) {
      // s > windowSize_ implies windowSize_ < 128, so the product cannot overflow.
      if (s >= windowSize_ * kJumpPercent / 100 || idle) windowSize_ = s;
    } else if (idle) {
      windowSize_ = s;
    }
    return;
  }
  if (isRTTStable()) {
    windowSize_ = windowSize_ >= kMaxWindow - kWindowGrowthStep ? kMaxWindow
                                                                : windowSize_ + kWindowGrowthStep;
  }
}

// Called with mu_ held, after adjustWindow.
void WindowController::adjustChunkSize(int64_t suggested) {
  if (suggested > 0) {
    chunkSize_ = clampChunk(suggested);
    return;
  }
  const int64_t meanNanos = rttMeanNanos(rttSamples_);
  if (meanNanos <= 0 || windowSize_ <= 0) return;
  const int64_t meanMillis = meanNanos / 1'000'000;
  // Clamp before converting back so that a huge product never overflows.
  const double bytes =
      std::trunc(static_cast<double>(meanMillis) * static_cast<double>(chunkSize_) /
                 static_cast<double>(windowSize_));
  chunkSize_ = static_cast<int64_t>(
      std::clamp(bytes, static_cast<double>(kMinChunkSize), static_cast<double>(kMaxChunkSize)));
}

}  // namespace kandro::stream
