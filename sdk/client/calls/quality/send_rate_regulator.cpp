#include "sdk/client/calls/quality/send_rate_regulator.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr double kCutTo = 0.85;
constexpr int64_t kGrowthSkipMs = 20;
constexpr int64_t kGrowthStepMaxMs = 2000;
constexpr double kReportDefaultMs = 2000;
constexpr double kHeavyLoss = 0.1;
constexpr double kOverflowLoss = 0.02;
constexpr int kOverflowDelayMs = 100;
constexpr int kDeepQueueMs = 250;
constexpr int kStandingMs = 500;
constexpr int kForcePauseMs = 2000;
constexpr double kAudioFloorBps = 16'000;

}  // namespace

VideoRegulator::VideoRegulator(concurrency::Clock& clock, std::shared_ptr<logger::Logger> log)
    : clock_(clock), log_(std::move(log)) {
  if (!log_) log_ = std::make_shared<logger::SilentLogger>();
}

void VideoRegulator::setRange(int floor, int start, int ceiling) {
  if (floor <= 0 || start < floor || ceiling < start) return;
  std::lock_guard lk(mu_);
  floor_ = floor;
  start_ = start;
  ceiling_ = ceiling;
  target_ = std::max(floor, std::min(start, kVideoStartCap));
  slowStart_ = start > target_;
  state_ = RateState::Increase;
  congestedMs_ = 0;
  risenAt_ = now();
  q_ = startQuality(ceiling_, target_, now());
  note(StepChange{-1, "the call begins"});
}

void VideoRegulator::setAudioRange(int bps) {
  if (bps <= 0) return;
  std::lock_guard lk(mu_);
  audioStart_ = bps;
  audioTarget_ = bps;
}

void VideoRegulator::clamp() {
  if (target_ < floor_) target_ = floor_;
  if (target_ >= ceiling_) {
    target_ = ceiling_;
    slowStart_ = false;
  }
}

void VideoRegulator::rise() {
  const auto at = now();
  if (state_ != RateState::Increase || target_ == 0 || pausedMs_ > 0 || !risenAt_) {
    risenAt_ = at;
    return;
  }
  const int64_t elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(at - *risenAt_).count();
  if (elapsed < kGrowthSkipMs) return;
  risenAt_ = at;
  increase(static_cast<double>(std::min(elapsed, kGrowthStepMaxMs)), carried_);
  clamp();
}

void VideoRegulator::increase(double dtMs, double carried) {
  if (link_.known && carried / 1000 > link_.kbps + 3 * link_.deviation()) link_.drop();
  const double limit =
      carried > 0 ? 1.5 * carried + 10'000 : std::numeric_limits<double>::infinity();
  if (target_ >= limit) return;
  if (slowStart_) {
    target_ *= std::pow(1.5, dtMs / 2000);
  } else if (link_.known) {
    // Near the known capacity: about one packet per response time.
    const double frameBits = target_ / 30;
    const double packets = std::ceil(frameBits / 9600);
    const double growth = std::max(4000.0, frameBits / packets / 0.3);
    target_ += growth * dtMs / 1000;
  } else {
    target_ += std::max(target_ * (std::pow(1.08, std::min(dtMs / 1000, 1.0)) - 1), 1000.0);
  }
  target_ = std::min(target_, limit);
}

bool VideoRegulator::standingQueue(int overMs, double dt) {
  if (overMs <= kStandingMs) {
    depthRef_ = 0;
    depthAgeMs_ = 0;
    return false;
  }
  if (depthRef_ == 0) {
    depthRef_ = overMs;
    depthAgeMs_ = 0;
    return true;
  }
  depthAgeMs_ += dt;
  if (depthAgeMs_ < 500) return false;
  // The queue shrank by less than 50 ms in at least 500 ms of reports.
  const int old = depthRef_;
  depthRef_ = overMs;
  depthAgeMs_ = 0;
  return overMs > old - 50;
}

void VideoRegulator::decrease(double rate, int overMs, bool standing) {
  slowStart_ = false;
  const double measured = rate > 0 ? rate : target_;
  double next = kCutTo * measured;
  if (next > target_ && link_.known) next = kCutTo * link_.kbps * 1000;
  if (standing) {
    // A standing delay of 1 s halves the cut's target; 2 s or more takes it
    // to 0, which the clamp raises to the floor.
    const double base = kCutTo * (link_.known ? link_.kbps * 1000 : measured);
    next = std::min(next, base * std::max(0.0, 1.0 - overMs / 2000.0));
  }
  if (target_ > next) target_ = next;
  link_.note(measured / 1000);
  state_ = RateState::Hold;
}

void VideoRegulator::pause(double dt, bool force, bool atFloor) {
  if (pausedMs_ > 0) {
    pausedTotalMs_ += dt;
    if (!over_ && !heavy_) pausedMs_ -= dt;
    if (pausedMs_ <= 0) {
      pausedMs_ = 0;
      congestedMs_ = 0;
      sincePauseMs_ = 0;
    }
    return;
  }
  sincePauseMs_ += dt;
  if (sincePauseMs_ > 64'000) pauseForMs_ = 0;
  congestedMs_ = atFloor ? congestedMs_ + dt : 0;
  const double limit = pauseForMs_ > 0 ? 1500 : 6000;
  if (force || congestedMs_ >= limit) {
    pauseForMs_ = std::min(std::max(2 * pauseForMs_, 4000.0), 32'000.0);
    pausedMs_ = pauseForMs_;
  }
}

void VideoRegulator::fit() { note(fitQuality(q_, {target_, over_, heavy_, pausedMs_ > 0, now()})); }

void VideoRegulator::note(const std::optional<StepChange>& change) {
  if (change) logStepChange(*log_, q_, target_, *change);
}

void VideoRegulator::onReport(const PeerReport& rep) {
  std::lock_guard lk(mu_);
  if (target_ == 0 && audioTarget_ == 0) return;
  rise();
  const SmoothedReport s = lossPast_.smooth(rep);
  carried_ = s.rateBps;
  const double dt = rep.intervalMs > 0 ? rep.intervalMs : kReportDefaultMs;
  audioLoss_ = s.audioLoss;
  heavy_ = s.videoLoss > kHeavyLoss;
  deepQueue_ = rep.overMs > kDeepQueueMs;
  const bool standing = standingQueue(rep.overMs, dt);
  over_ = (s.videoLoss > kOverflowLoss && rep.overMs > kOverflowDelayMs) ||
          rep.usage == LinkUsage::Overuse || standing;

  const double before = target_;
  if (target_ > 0) {
    if (over_) {
      if (rep.usage == LinkUsage::Overuse) {
        cuts_.Slope += 1;
      } else if (standing) {
        cuts_.Standing += 1;
      } else {
        cuts_.Overflow += 1;
      }
      decrease(s.rateBps, rep.overMs, standing);
    } else if (heavy_) {
      cuts_.Loss += 1;
      slowStart_ = false;
      target_ *= std::pow(1 - 0.5 * s.videoLoss, dt / 2000);
      state_ = RateState::Hold;
    } else if (rep.usage == LinkUsage::Underuse) {
      state_ = RateState::Hold;
    } else if (state_ == RateState::Hold) {
      state_ = RateState::Increase;
      risenAt_ = now();
    }
    clamp();
    pause(dt, rep.overMs >= kForcePauseMs, target_ <= floor_ && (over_ || heavy_));
    fit();
  }

  if (audioTarget_ > 0) {
    const bool pressure = over_ || heavy_ || (before <= 0 && s.audioLoss > kHeavyLoss);
    const bool videoAtFloor = before <= 0 || target_ <= floor_;
    if (pressure && videoAtFloor) {
      audioTarget_ = std::max(audioTarget_ * std::pow(0.7, dt / 2000),
                              std::min<double>(audioStart_, kAudioFloorBps));
    } else if (!pressure && rep.usage == LinkUsage::Normal) {
      audioTarget_ = std::min(audioTarget_ + 4000 * dt / 2000, static_cast<double>(audioStart_));
    }
    // Under pressure with video above its floor, video takes the cut.
  }
}

void VideoRegulator::linkChanged() {
  std::lock_guard lk(mu_);
  over_ = heavy_ = deepQueue_ = false;
  depthRef_ = 0;
  depthAgeMs_ = 0;
  congestedMs_ = 0;
  link_.drop();
  state_ = RateState::Hold;
  if (target_ > 0) {
    target_ *= kCutTo;
    clamp();
  }
}

bool VideoRegulator::congested() const {
  std::lock_guard lk(mu_);
  return deepQueue_ || heavy_;
}

void VideoRegulator::onOwnQueue(uint32_t drops) {
  std::lock_guard lk(mu_);
  if (drops < lastOwnDrops_) {
    lastOwnDrops_ = drops;
    return;
  }
  const uint32_t previous = lastOwnDrops_;
  lastOwnDrops_ = drops;
  if (target_ == 0 || drops == previous) return;
  cuts_.OwnQueue += 1;
  slowStart_ = false;
  target_ *= kCutTo;
  state_ = RateState::Hold;
  clamp();
}

VideoTarget VideoRegulator::current() {
  std::lock_guard lk(mu_);
  rise();
  VideoTarget t;
  t.BitrateBps = static_cast<int>(target_);
  t.FPSDivisor = 1;
  t.AudioBitrateBps = static_cast<int>(audioTarget_);
  if (target_ > 0) {
    fit();
    t.QualityStep = q_.step;
    t.Width = kQualityLadder[q_.step].width;
    t.Height = kQualityLadder[q_.step].height;
    if (q_.step == kLastLadderStep) t.FPSDivisor = 2;
  }
  t.Paused = pausedMs_ > 0;
  if (audioLoss_ >= 0.03 && !over_) {
    t.AudioLossPercent = std::min(static_cast<int>(std::floor(audioLoss_ * 100 + 0.5)), 30);
  }
  return t;
}

void VideoRegulator::frameTooLarge() {
  std::lock_guard lk(mu_);
  note(stepDownForLargeFrame(q_, target_, now()));
}

RegulatorTold VideoRegulator::told() const {
  std::lock_guard lk(mu_);
  return {cuts_, static_cast<int64_t>(pausedTotalMs_), q_};
}

void VideoRegulator::reset() {
  std::lock_guard lk(mu_);
  floor_ = start_ = ceiling_ = 0;
  target_ = 0;
  state_ = RateState::Hold;
  slowStart_ = false;
  link_ = {};
  congestedMs_ = pausedMs_ = pauseForMs_ = sincePauseMs_ = 0;
  depthRef_ = 0;
  depthAgeMs_ = 0;
  audioStart_ = 0;
  audioTarget_ = audioLoss_ = 0;
  over_ = heavy_ = deepQueue_ = false;
  lastOwnDrops_ = 0;
  lossPast_.clear();
  carried_ = 0;
  risenAt_.reset();
  cuts_ = {};
  pausedTotalMs_ = 0;
  q_ = {};
}

}  // namespace kandro::client
