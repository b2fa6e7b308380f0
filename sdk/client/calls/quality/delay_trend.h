// DelayDetector: judges from the arrival times of the peer's audio units
// whether the queues on the path are filling (overuse), draining (underuse)
// or steady (normal).
//
// Units that arrive in one burst (at most 5 ms after the previous one and
// within 100 ms of the first) form a group. For each pair of groups the
// difference between their gap on arrival and their gap on sending is
// accumulated and smoothed; a least-squares line through the newest 20
// smoothed points gives the trend, which, scaled by the number of gaps
// measured, is compared with an adaptive threshold (12.5 at the start, kept
// within 6 to 600). Overuse is declared only when the trend stays above the
// threshold for more than 10 ms of send time over at least two measurements
// and is not falling.
//
// Times are milliseconds: arrival on the local wall clock with a fraction
// (Unix nanoseconds / 1,000,000), PTS the sender's 32-bit presentation time,
// compared as signed 32-bit differences. A send gap beyond 5 s forward or
// 1 s backward means the sender's clock jumped: the detector starts again,
// keeping only its verdict.
//
// Thread safety: none of its own; one instance lives inside its owner's
// state and is used under the owner's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "sdk/client/calls/quality/link_usage.h"

namespace kandro::client {

struct TrendPoint {
  double arrival = 0;  // ms since the first measured gap
  double delay = 0;    // the smoothed accumulated delay
};

// Least-squares slope of delay over arrival; nothing when every point has
// the same arrival.
std::optional<double> fitSlope(const std::deque<TrendPoint>& points);

class DelayDetector {
 public:
  static constexpr size_t kPoints = 20;
  static constexpr int kMaxDeltas = 1000;

  // One audio unit; answers the current verdict.
  LinkUsage packet(uint32_t pts, double arrival);
  // One measured gap between two complete groups.
  void update(double arrivalGap, double sendGap, double arrival);
  // The verdict and the threshold for one trend.
  void detect(double trend, double sendGap, double arrival);
  // Back to idle: everything zero, verdict normal.
  void reset() { *this = DelayDetector(); }

  LinkUsage usage() const { return usage_; }
  // 0 until the first measurement.
  double threshold() const { return threshold_; }
  int deltas() const { return deltas_; }
  double accumulated() const { return accumulated_; }
  size_t points() const { return points_.size(); }

 private:
  void openGroup(uint32_t pts, double arrival);

  uint32_t groupPTS_ = 0;
  uint32_t prevPTS_ = 0;
  double groupFirst_ = 0;
  double groupLast_ = 0;
  double prevArrival_ = 0;
  bool haveGroup_ = false;
  bool havePrev_ = false;
  int deltas_ = 0;
  double firstArrival_ = 0;
  double accumulated_ = 0;
  double smoothed_ = 0;
  std::deque<TrendPoint> points_;
  double prevTrend_ = 0;
  double threshold_ = 0;
  double lastUpdate_ = 0;  // -1: none
  double timeOver_ = 0;    // -1: not above the threshold
  int overCount_ = 0;
  LinkUsage usage_ = LinkUsage::Normal;
};

}  // namespace kandro::client
