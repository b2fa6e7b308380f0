#include "sdk/client/calls/quality/media_feedback_reporter.h"

namespace kandro::client {

MediaFeedbackReporter::MediaFeedbackReporter(std::unique_ptr<DelayTrendInput> detector,
                                             std::function<VideoFrameCounts()> videoCounts)
    : stats_(std::move(detector)), videoCounts_(std::move(videoCounts)) {}

std::optional<TakenReport> MediaFeedbackReporter::onAudio(uint32_t stream, uint32_t seq,
                                                          uint32_t pts, concurrency::TimePoint now,
                                                          int64_t unixNanos) {
  stats_.noteAudio(stream, seq, pts, now, unixNanos);
  return stats_.take(now, videoCounts_ ? videoCounts_() : VideoFrameCounts{});
}

std::optional<TakenReport> MediaFeedbackReporter::onVideoFragment(uint32_t stream, uint32_t seq,
                                                                  uint8_t ext, size_t size,
                                                                  concurrency::TimePoint now) {
  stats_.noteVideoFragment(stream, seq, ext, size, now);
  // While audio flows it takes the reports; the admission's lock is not
  // touched for every fragment.
  if (!stats_.audioQuiet(now)) return std::nullopt;
  return stats_.take(now, videoCounts_ ? videoCounts_() : VideoFrameCounts{});
}

}  // namespace kandro::client
