#include "sdk/client/calls/quality/media_feedback_delay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr auto kRecentWindow = 250ms;
constexpr auto kRestWindow = 30s;
constexpr auto kPlateauHolds = 5s;
constexpr double kPlateauBand = 20;

// Truncated to whole ms. The PTS is the peer's, so a difference may be far
// outside 32 bits: it saturates instead of overflowing.
int32_t wholeMs(double v) {
  return static_cast<int32_t>(std::clamp(v, double{INT32_MIN}, double{INT32_MAX}));
}

}  // namespace

void FeedbackDelay::noteTransit(double transit, concurrency::TimePoint now) {
  transitMin_.add(transit);
  if (!recentSince_ || now - *recentSince_ >= kRecentWindow) {
    recentPrev_ = recentMin_;
    recentMin_ = {};
    recentSince_ = now;
  }
  recentMin_.add(transit);
}

std::optional<DelayFigures> FeedbackDelay::take(concurrency::TimePoint now) {
  if (!transitMin_.seen) return std::nullopt;
  const double transitMin = transitMin_.ms;
  transitMin_ = {};

  double level = transitMin;
  if (recentMin_.seen) {
    level = recentPrev_.seen ? std::min(recentMin_.ms, recentPrev_.ms) : recentMin_.ms;
  }
  DelayFigures out;
  out.growthMs = wholeMs(level - (lastRecent_.seen ? lastRecent_.ms : transitMin));
  lastRecent_ = {level, true};

  if (!restSince_ || now - *restSince_ >= kRestWindow) {
    restPrev_ = restCur_;
    restCur_ = {};
    restSince_ = now;
  }
  restCur_.add(transitMin);
  auto restOf = [&] { return restPrev_.seen ? std::min(restCur_.ms, restPrev_.ms) : restCur_.ms; };
  double rest = restOf();

  if (!plateauSince_ || std::abs(level - plateauAt_) > kPlateauBand) {
    plateauAt_ = level;
    plateauSince_ = now;
  } else if (now - *plateauSince_ >= kPlateauHolds && level > rest) {
    restCur_ = restPrev_ = {level, true};
    rest = restOf();
  }
  out.overMs = wholeMs(level - rest);
  return out;
}

}  // namespace kandro::client
