// Lateness test of received call media: a frame is stale when it arrived more
// than `maxStaleMs` later, against the sender's own clock, than the fastest
// frame so far.
//
// offset = local ms since the anchor - the sender's timestamp; the baseline is
// the smallest offset seen (it never rises); drift = offset - baseline. A
// drift of exactly `maxStaleMs` is accepted.
//
// The sender's timestamps are 32-bit millisecond counters that wrap after
// about 49.7 days; they are unwrapped against the previous frame (the signed
// 32-bit step), so a wrap reads as a small step forward rather than a jump of
// 2^32 ms back, which would call every later frame stale. A real step back
// (the sender restarted its clock) still counts as lateness.
//
// Thread safety: none; one guard per media kind, used on one thread (the
// call view model's, the main thread).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace kandro::media {

class MediaStalenessGuard {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  struct Verdict {
    bool stale = false;
    double offsetMs = 0;
    double driftMs = 0;
  };

  // The anchor is the clock's time now; tests pass a clock they move by hand.
  explicit MediaStalenessGuard(double maxStaleMs, Clock clock = {});

  Verdict check(std::uint32_t timestampMs);

  std::optional<double> baselineMs() const { return baselineMs_; }
  double maxStaleMs() const { return maxStaleMs_; }

 private:
  Clock clock_;
  std::chrono::steady_clock::time_point anchorWallClock_;
  double maxStaleMs_;
  std::optional<double> baselineMs_;
  std::optional<std::uint32_t> lastTimestamp_;
  std::int64_t unwrappedMs_ = 0;
};

}  // namespace kandro::media
