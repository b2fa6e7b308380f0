#include "sdk/client/calls/quality/delay_trend.h"

#include <algorithm>
#include <cmath>

namespace kandro::client {

namespace {

constexpr double kBurstGapMs = 5;
constexpr double kBurstSpanMs = 100;
constexpr int32_t kClockJumpAheadMs = 5000;
constexpr int32_t kClockJumpBackMs = -1000;
constexpr double kSmoothing = 0.9;
constexpr double kStartThreshold = 12.5;
constexpr double kMinThreshold = 6;
constexpr double kMaxThreshold = 600;
constexpr int kTrendScaleCap = 60;
constexpr double kTrendGain = 4;
constexpr double kOverTimeMs = 10;
constexpr double kSpikeMargin = 15;
constexpr double kThresholdDown = 0.039;
constexpr double kThresholdUp = 0.0087;
constexpr double kThresholdStepCapMs = 100;

}  // namespace

std::optional<double> fitSlope(const std::deque<TrendPoint>& points) {
  if (points.empty()) return std::nullopt;
  double sumX = 0, sumY = 0;
  for (const auto& p : points) {
    sumX += p.arrival;
    sumY += p.delay;
  }
  const double n = static_cast<double>(points.size());
  const double meanX = sumX / n, meanY = sumY / n;
  double num = 0, den = 0;
  for (const auto& p : points) {
    num += (p.arrival - meanX) * (p.delay - meanY);
    den += (p.arrival - meanX) * (p.arrival - meanX);
  }
  if (den == 0) return std::nullopt;
  return num / den;
}

void DelayDetector::openGroup(uint32_t pts, double arrival) {
  groupPTS_ = pts;
  groupFirst_ = groupLast_ = arrival;
  haveGroup_ = true;
}

LinkUsage DelayDetector::packet(uint32_t pts, double arrival) {
  if (!haveGroup_) {
    openGroup(pts, arrival);
    return usage_;
  }
  if (arrival - groupLast_ <= kBurstGapMs && arrival - groupFirst_ < kBurstSpanMs) {
    if (static_cast<int32_t>(pts - groupPTS_) > 0) groupPTS_ = pts;
    groupLast_ = arrival;
    return usage_;
  }
  if (havePrev_) {
    const int32_t sendGap = static_cast<int32_t>(groupPTS_ - prevPTS_);
    if (sendGap > kClockJumpAheadMs || sendGap < kClockJumpBackMs) {
      const LinkUsage kept = usage_;
      reset();
      usage_ = kept;
      openGroup(pts, arrival);
      return usage_;
    }
    if (sendGap <= 0) {
      // Out of order: the completed group is dropped, the previous one stays.
      openGroup(pts, arrival);
      return usage_;
    }
    update(groupLast_ - prevArrival_, sendGap, groupLast_);
  }
  prevPTS_ = groupPTS_;
  prevArrival_ = groupLast_;
  havePrev_ = true;
  openGroup(pts, arrival);
  return usage_;
}

void DelayDetector::update(double arrivalGap, double sendGap, double arrival) {
  if (threshold_ == 0) {
    threshold_ = kStartThreshold;
    lastUpdate_ = -1;
    timeOver_ = -1;
  }
  deltas_ = std::min(deltas_ + 1, kMaxDeltas);
  if (deltas_ == 1) firstArrival_ = arrival;
  accumulated_ += arrivalGap - sendGap;
  smoothed_ = kSmoothing * smoothed_ + (1 - kSmoothing) * accumulated_;
  points_.push_back(TrendPoint{arrival - firstArrival_, smoothed_});
  if (points_.size() > kPoints) points_.pop_front();
  double trend = prevTrend_;
  if (points_.size() == kPoints) {
    if (auto slope = fitSlope(points_)) trend = *slope;
  }
  detect(trend, sendGap, arrival);
}

void DelayDetector::detect(double trend, double sendGap, double arrival) {
  if (deltas_ < 2) {
    usage_ = LinkUsage::Normal;
    return;
  }
  const double modified = std::min(deltas_, kTrendScaleCap) * trend * kTrendGain;
  if (modified > threshold_) {
    timeOver_ = timeOver_ == -1 ? sendGap / 2 : timeOver_ + sendGap;
    ++overCount_;
    if (timeOver_ > kOverTimeMs && overCount_ > 1 && trend >= prevTrend_) {
      timeOver_ = 0;
      overCount_ = 0;
      usage_ = LinkUsage::Overuse;
    }
  } else if (modified < -threshold_) {
    timeOver_ = -1;
    overCount_ = 0;
    usage_ = LinkUsage::Underuse;
  } else {
    timeOver_ = -1;
    overCount_ = 0;
    usage_ = LinkUsage::Normal;
  }
  prevTrend_ = trend;

  if (lastUpdate_ == -1) lastUpdate_ = arrival;
  const double size = std::fabs(modified);
  if (size > threshold_ + kSpikeMargin) {
    // A spike: the threshold does not follow it.
    lastUpdate_ = arrival;
    return;
  }
  const double k = size < threshold_ ? kThresholdDown : kThresholdUp;
  threshold_ += k * (size - threshold_) * std::min(arrival - lastUpdate_, kThresholdStepCapMs);
  threshold_ = std::clamp(threshold_, kMinThreshold, kMaxThreshold);
  lastUpdate_ = arrival;
}

}  // namespace kandro::client
