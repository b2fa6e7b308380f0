// The monotonic clock of the media engines, in milliseconds: capture
// timestamps, packet arrival times and the jitter buffer's turns read it.
// Tests hand in a clock they move by hand.
//
// Thread safety: nowMs() may be called from any thread.
#pragma once

namespace kandro::media {

class MediaClock {
 public:
  virtual ~MediaClock() = default;
  virtual double nowMs() const = 0;
};

// CLOCK_MONOTONIC: the system's uptime, never set back. It holds nothing, so
// each owner that reads the system's time keeps one of its own.
class SystemMediaClock final : public MediaClock {
 public:
  double nowMs() const override;
};

}  // namespace kandro::media
