#include "sdk/client/calls/quality/quality_ladder.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr auto kRiseWait = 3s;
constexpr auto kCeilingCalm = 180s;
constexpr double kFallBelow = 0.6;
constexpr double kRiseCovers = 0.85;

int64_t areaOf(int width, int height) {
  return static_cast<int64_t>(width) * static_cast<int64_t>(height);
}

double rateOf(int step) { return kQualityLadder[step].bps; }

}  // namespace

int VideoQualityCeilingBps(int width, int height) {
  const int64_t area = areaOf(width, height);
  for (int i = 0; i <= kLastLadderStep; ++i) {
    const auto& s = kQualityLadder[i];
    if (areaOf(s.width, s.height) <= area) return i == 0 ? kVideoTopCeilingBps : s.bps;
  }
  return kQualityLadder[kLastLadderStep].bps;
}

std::pair<int, int> VideoQualityStepSize(int step) {
  if (step < 0 || step > kLastLadderStep) return {0, 0};
  return {kQualityLadder[step].width, kQualityLadder[step].height};
}

int stepFor(int from, double target) {
  for (int i = std::max(from, 0); i < kLastLadderStep; ++i) {
    if (rateOf(i) * kRiseCovers <= target) return i;
  }
  return kLastLadderStep;
}

Quality startQuality(int ceiling, double target, concurrency::TimePoint now) {
  int best = kLastLadderStep;
  for (int i = 0; i <= kLastLadderStep; ++i) {
    if (kQualityLadder[i].bps <= ceiling) {
      best = i;
      break;
    }
  }
  Quality q;
  q.best = q.cap = best;
  q.changedAt = now;
  q.step = q.lowest = stepFor(best, target);
  return q;
}

std::optional<StepChange> fitQuality(Quality& q, const LadderInputs& in) {
  if (in.target <= 0) return std::nullopt;
  // Ceiling recovery: calm at the ceiling step with its full rate.
  if (!in.over && !in.heavy && !in.paused && q.cap == q.step && in.target >= rateOf(q.cap) &&
      q.cap != q.best) {
    if (!q.steadySince) {
      q.steadySince = in.now;
    } else if (in.now - *q.steadySince >= kCeilingCalm) {
      q.cap -= 1;
      q.capRaises += 1;
      q.steadySince.reset();
    }
  } else {
    q.steadySince.reset();
  }

  std::optional<StepChange> change;
  const int from = q.step;
  if (kFallBelow * rateOf(q.step) > in.target && q.step != kLastLadderStep) {
    while (q.step != kLastLadderStep && kFallBelow * rateOf(q.step) > in.target) ++q.step;
    q.cap = q.step;
    q.steadySince.reset();
    q.downs += 1;
    q.changedAt = in.now;
    change = StepChange{from, "the link carries less"};
  } else if (!in.over && in.now - q.changedAt >= kRiseWait) {
    const int i = stepFor(q.cap, in.target);
    if (i < q.step) {
      q.step = i;
      q.ups += 1;
      q.changedAt = in.now;
      change = StepChange{from, "the link carries more"};
    }
  }
  q.lowest = std::max(q.lowest, q.step);
  return change;
}

std::optional<StepChange> stepDownForLargeFrame(Quality& q, double target,
                                                concurrency::TimePoint now) {
  if (target <= 0 || q.step == kLastLadderStep) return std::nullopt;
  const int from = q.step;
  q.step = q.cap = q.step + 1;
  q.steadySince.reset();
  q.downs += 1;
  q.changedAt = now;
  q.lowest = std::max(q.lowest, q.step);
  return StepChange{from, "a frame was too large to send"};
}

void logStepChange(logger::Logger& log, const Quality& q, double target, const StepChange& c) {
  const auto& at = kQualityLadder[q.step];
  const auto& cap = kQualityLadder[q.cap];
  std::vector<logger::Field> fields{
      logger::integer("width", at.width),
      logger::integer("height", at.height),
      logger::integer("target_bps", static_cast<int64_t>(target)),
      logger::integer("ceiling_width", cap.width),
      logger::integer("ceiling_height", cap.height),
      logger::str("why", c.why),
  };
  if (c.from >= 0) {
    fields.push_back(logger::integer("from_width", kQualityLadder[c.from].width));
    fields.push_back(logger::integer("from_height", kQualityLadder[c.from].height));
  }
  log.info("video size", fields);
}

}  // namespace kandro::client
