#include "sdk/client/calls/quality/media_feedback_stats.h"

#include <algorithm>
#include <chrono>

#include "sdk/client/calls/quality/delay_trend.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr concurrency::Duration kShortest = 50ms;
constexpr concurrency::Duration kLongest = 2s;
constexpr concurrency::Duration kEarliestEarly = 20ms;
constexpr concurrency::Duration kCalmAfter = 10s;
constexpr concurrency::Duration kAudioQuietAfter = 1s;
constexpr int32_t kCongestedMs = 250;
// Feedback at 5 % of the media rate, a report counted as 1200 bits over
// 24 kbit/s of audio.
constexpr double kReportBits = 1200;
constexpr double kFeedbackShare = 0.05;
constexpr double kAudioBps = 24'000;

// The delay trend detector measuring the peer's audio arrivals.
class MeasuredTrend final : public DelayTrendInput {
 public:
  LinkUsage packet(uint32_t pts, double arrivalMs) override { return d_.packet(pts, arrivalMs); }
  void reset() override { d_.reset(); }

 private:
  DelayDetector d_;
};

}  // namespace

MediaFeedbackStats::MediaFeedbackStats(std::unique_ptr<DelayTrendInput> detector)
    : detector_(detector ? std::move(detector) : std::make_unique<MeasuredTrend>()) {}

void MediaFeedbackStats::resetLocked() {
  m_ = Measure{};
  if (detector_) detector_->reset();
  congested_.store(false, std::memory_order_relaxed);
}

void MediaFeedbackStats::reset() {
  std::lock_guard lk(mu_);
  resetLocked();
}

void MediaFeedbackStats::startStream(uint32_t stream, concurrency::TimePoint now) {
  if (stream != m_.stream) {
    resetLocked();
    m_.stream = stream;
  }
  if (!m_.since) m_.since = now;
  if (!m_.firstMediaAt) m_.firstMediaAt = now;
}

void MediaFeedbackStats::noteAudio(uint32_t stream, uint32_t seq, uint32_t pts,
                                   concurrency::TimePoint now, int64_t unixNanos) {
  std::lock_guard lk(mu_);
  startStream(stream, now);
  m_.audioLastAt = now;
  m_.audioReceived += 1;
  if (!m_.audioSeen) {
    m_.audioFirst = m_.audioMax = seq;
    m_.audioSeen = true;
  } else if (seq > m_.audioMax) {
    m_.audioMax = seq;
  }
  const int64_t unixMs = unixNanos / 1'000'000;
  m_.delay.noteTransit(static_cast<double>(unixMs - int64_t{pts}), now);
  if (detector_) m_.usage = detector_->packet(pts, static_cast<double>(unixNanos) / 1e6);
}

void MediaFeedbackStats::noteVideoFragment(uint32_t stream, uint32_t seq, uint8_t ext, size_t size,
                                           concurrency::TimePoint now) {
  std::lock_guard lk(mu_);
  startStream(stream, now);
  m_.videoBytes += static_cast<uint32_t>(size);
  m_.video.noteFragment(seq, ext, now);
}

bool MediaFeedbackStats::audioQuiet(concurrency::TimePoint now) const {
  std::lock_guard lk(mu_);
  if (!m_.firstMediaAt) return false;
  const auto last = m_.audioLastAt ? *m_.audioLastAt : *m_.firstMediaAt;
  return now - last >= kAudioQuietAfter;
}

std::optional<TakenReport> MediaFeedbackStats::take(concurrency::TimePoint now,
                                                    VideoFrameCounts counts) {
  std::lock_guard lk(mu_);
  if (!m_.since) return std::nullopt;
  const auto elapsed = now - *m_.since;
  if (elapsed < std::max(m_.every, kShortest)) {
    const bool early = m_.usage != m_.usageTold && elapsed >= kEarliestEarly;
    if (!early) return std::nullopt;
  }
  if (!m_.startedAt) m_.startedAt = m_.since;

  frame::MediaFeedback fb;
  fb.Kind = "report";
  fb.IntervalMs =
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  fb.VideoReceived = counts.delivered - m_.videoShownAt;
  fb.VideoLost = counts.lost - m_.videoLostAt;
  fb.AudioReceived = m_.audioReceived;
  fb.VideoBytes = m_.videoBytes;

  m_.video.settle(now);
  fb.VideoPackets = m_.video.packets();
  fb.VideoPacketsExpected = m_.video.expected();

  if (m_.audioSeen) {
    // Counted from one above the last report's highest unit, so a unit lost
    // at the start of the interval still counts as expected.
    uint32_t first = m_.audioFirst;
    if (m_.audioHadBefore) {
      first = m_.audioBefore + 1;
      m_.audioMax = std::max(m_.audioMax, m_.audioBefore);
    }
    fb.AudioExpected = first <= m_.audioMax ? m_.audioMax - first + 1 : 0;
    m_.audioBefore = m_.audioMax;
    m_.audioHadBefore = true;
  }

  if (const auto d = m_.delay.take(now)) {
    fb.DelayGrowthMs = d->growthMs;
    fb.DelayOverMs = d->overMs;
    congested_.store(d->overMs > kCongestedMs, std::memory_order_relaxed);
    m_.totals.delayOverLast = d->overMs;
    m_.totals.delayOverPeak = std::max(m_.totals.delayOverPeak, d->overMs);
  }

  fb.Usage = static_cast<uint8_t>(m_.usage);
  m_.usageTold = m_.usage;
  m_.totals.packetsTotal += fb.VideoPackets;
  m_.totals.packetsExpectedTotal += fb.VideoPacketsExpected;
  m_.every = nextInterval(now, fb);

  m_.since = now;
  m_.audioReceived = 0;
  m_.audioSeen = false;
  m_.video.startInterval();
  m_.videoBytes = 0;
  m_.videoShownAt = counts.delivered;
  m_.videoLostAt = counts.lost;
  return TakenReport{std::move(fb), m_.stream};
}

concurrency::Duration MediaFeedbackStats::nextInterval(concurrency::TimePoint now,
                                                       const frame::MediaFeedback& fb) const {
  if (now - *m_.startedAt >= kCalmAfter && fb.Usage == static_cast<uint8_t>(LinkUsage::Normal) &&
      fb.DelayOverMs <= kCongestedMs) {
    // A calm call reports ever more rarely.
    return std::min<concurrency::Duration>(2 * std::max(m_.every, kShortest), kLongest);
  }
  double rate = kAudioBps;
  if (fb.VideoBytes > 0 && fb.IntervalMs > 0) {
    rate += static_cast<double>(fb.VideoBytes) * 8 * 1000 / fb.IntervalMs;
  }
  const auto interval = std::chrono::duration_cast<concurrency::Duration>(
      std::chrono::duration<double>(kReportBits / (kFeedbackShare * rate)));
  return std::clamp(interval, kShortest, kLongest);
}

FeedbackTotals MediaFeedbackStats::totals() const {
  std::lock_guard lk(mu_);
  return m_.totals;
}

}  // namespace kandro::client
