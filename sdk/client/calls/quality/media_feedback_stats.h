// MediaFeedbackStats: the receiving side's measure of the peer's media during
// a call, taken as a report at an adaptive interval. A report counts the audio
// units and video fragments that arrived and that should have, the video
// bytes, the growth and standing level of the one-way audio delay, and the
// delay trend detector's verdict.
//
// The interval starts at 50 ms, keeps feedback near 5 % of the media rate
// (1 s for audio alone, 50 ms at 1 Mbit/s of video) and doubles towards 2 s
// once the call has been calm for 10 s; a change of the detector's verdict
// brings the next report forward, though not sooner than 20 ms. Media of
// another stream restarts every statistic.
//
// Time is handed in: `now` on the steady clock, and for audio the wall clock
// as Unix nanoseconds (the transit compares it with the sender's PTS).
//
// Thread safety: every member may be called from any thread; one lock covers
// each operation, and the detector runs under it. `congested` reads an atomic
// without the lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "internal/concurrency/clock.h"
#include "pkg/frame/media_feedback.h"
#include "sdk/client/calls/quality/media_feedback_delay.h"
#include "sdk/client/calls/quality/media_feedback_video.h"
#include "sdk/client/calls/quality/send_rate_report.h"

namespace kandro::client {

// What the statistics need of the delay trend detector, which is fed only
// with the peer's audio.
class DelayTrendInput {
 public:
  virtual ~DelayTrendInput() = default;
  // One audio unit: its PTS (ms) and its arrival as Unix milliseconds with a
  // fraction. Answers the verdict now.
  virtual LinkUsage packet(uint32_t pts, double arrivalMs) = 0;
  // Back to idle, verdict normal.
  virtual void reset() = 0;
};

// The receive admission's running counts of video frames.
struct VideoFrameCounts {
  uint32_t delivered = 0;  // handed to the app
  uint32_t lost = 0;       // given up
};

// A report due now, about the received stream `stream`.
struct TakenReport {
  frame::MediaFeedback report;
  uint32_t stream = 0;
};

// What the call statistics read of the feedback.
struct FeedbackTotals {
  uint32_t packetsTotal = 0;  // video fragments received, summed over the reports
  uint32_t packetsExpectedTotal = 0;
  int32_t delayOverLast = 0;  // standing delay of the last report, ms
  int32_t delayOverPeak = 0;
};

class MediaFeedbackStats {
 public:
  // Without one given, the delay trend detector measures the audio arrivals.
  explicit MediaFeedbackStats(std::unique_ptr<DelayTrendInput> detector = nullptr);
  MediaFeedbackStats(const MediaFeedbackStats&) = delete;
  MediaFeedbackStats& operator=(const MediaFeedbackStats&) = delete;

  // One audio unit of the peer, with the media header's sequence number and
  // PTS.
  void noteAudio(uint32_t stream, uint32_t seq, uint32_t pts, concurrency::TimePoint now,
                 int64_t unixNanos);
  // One video fragment of the peer: the frame's sequence number, the frame
  // header's extension byte and the bytes after the media header.
  void noteVideoFragment(uint32_t stream, uint32_t seq, uint8_t ext, size_t size,
                         concurrency::TimePoint now);
  // The report, when one is due; it closes the interval and opens the next.
  std::optional<TakenReport> take(concurrency::TimePoint now, VideoFrameCounts counts);
  // True when media of the stream arrived and no audio unit came for 1 s (or
  // none since the stream's first media): video alone must then take the
  // reports, or a call without audio would get no regulation.
  bool audioQuiet(concurrency::TimePoint now) const;

  // The last report's standing delay exceeded 250 ms.
  bool congested() const { return congested_.load(std::memory_order_relaxed); }
  FeedbackTotals totals() const;
  // Restart: every statistic back to zero and the detector idle.
  void reset();

 private:
  struct Measure {
    uint32_t stream = 0;
    std::optional<concurrency::TimePoint> since;      // start of the report interval
    std::optional<concurrency::TimePoint> startedAt;  // start of the first interval
    std::optional<concurrency::TimePoint> firstMediaAt;
    std::optional<concurrency::TimePoint> audioLastAt;
    uint32_t audioReceived = 0;
    uint32_t audioFirst = 0;
    uint32_t audioMax = 0;
    bool audioSeen = false;
    uint32_t audioBefore = 0;  // audioMax at the last report
    bool audioHadBefore = false;
    uint32_t videoShownAt = 0;
    uint32_t videoLostAt = 0;
    uint32_t videoBytes = 0;
    FeedbackVideo video;
    FeedbackDelay delay;
    LinkUsage usage = LinkUsage::Normal;  // the detector's verdict now
    LinkUsage usageTold = LinkUsage::Normal;
    concurrency::Duration every{};
    FeedbackTotals totals;
  };

  void startStream(uint32_t stream, concurrency::TimePoint now);
  void resetLocked();
  concurrency::Duration nextInterval(concurrency::TimePoint now,
                                     const frame::MediaFeedback& fb) const;

  mutable std::mutex mu_;
  std::unique_ptr<DelayTrendInput> detector_;  // guarded by mu_
  Measure m_;                                  // guarded by mu_
  std::atomic<bool> congested_{false};
};

}  // namespace kandro::client
