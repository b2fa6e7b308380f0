// MediaFeedbackReporter: the receiving side of media feedback as one core
// without I/O. It notes every audio unit and video fragment of the peer and
// answers the report that is due, if any; the caller then passes the report's
// DelayOverMs and IntervalMs to the move-to-QUIC decision (as this client's
// own measure) and sends the report about `stream` to the peer.
//
// Reports are taken on the arrival of audio, and also on the arrival of video
// once no audio came for 1 s: a call without audio still reports, so its
// sender is still regulated.
//
// The caller notes media only while the server announced media feedback.
//
// Thread safety: every member may be called from any thread. `videoCounts`
// is called without the statistics' lock held (it takes the receive
// admission's lock).
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "sdk/client/calls/quality/media_feedback_stats.h"

namespace kandro::client {

class MediaFeedbackReporter {
 public:
  MediaFeedbackReporter(std::unique_ptr<DelayTrendInput> detector,
                        std::function<VideoFrameCounts()> videoCounts);

  std::optional<TakenReport> onAudio(uint32_t stream, uint32_t seq, uint32_t pts,
                                     concurrency::TimePoint now, int64_t unixNanos);
  std::optional<TakenReport> onVideoFragment(uint32_t stream, uint32_t seq, uint8_t ext,
                                             size_t size, concurrency::TimePoint now);

  MediaFeedbackStats& stats() { return stats_; }

 private:
  MediaFeedbackStats stats_;
  std::function<VideoFrameCounts()> videoCounts_;
};

}  // namespace kandro::client
