#include "app/media/prep/media_staleness_guard.h"

#include <algorithm>

namespace kandro::media {

MediaStalenessGuard::MediaStalenessGuard(double maxStaleMs, Clock clock)
    : clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      anchorWallClock_(clock_()),
      maxStaleMs_(maxStaleMs) {}

MediaStalenessGuard::Verdict MediaStalenessGuard::check(std::uint32_t timestampMs) {
  if (lastTimestamp_) {
    unwrappedMs_ += static_cast<std::int32_t>(timestampMs - *lastTimestamp_);
  } else {
    unwrappedMs_ = timestampMs;
  }
  lastTimestamp_ = timestampMs;

  const std::chrono::duration<double, std::milli> since = clock_() - anchorWallClock_;
  Verdict v;
  v.offsetMs = since.count() - static_cast<double>(unwrappedMs_);
  const double baseline = std::min(baselineMs_.value_or(v.offsetMs), v.offsetMs);
  baselineMs_ = baseline;
  v.driftMs = v.offsetMs - baseline;
  v.stale = v.driftMs > maxStaleMs_;
  return v;
}

}  // namespace kandro::media
