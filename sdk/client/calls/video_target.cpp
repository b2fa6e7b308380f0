#include "sdk/client/calls/video_target.h"

namespace kandro::client {
namespace {

constexpr int kLastStep = static_cast<int>(kVideoQualitySteps.size()) - 1;

int64_t areaOf(int width, int height) {
  return static_cast<int64_t>(width) * static_cast<int64_t>(height);
}

// The first step from `from` whose bitrate the target covers at 85 %, else
// the last step.
int stepFor(int from, int target) {
  for (int i = from; i < kLastStep; ++i) {
    if (kVideoQualitySteps[i].bps * 0.85 <= target) return i;
  }
  return kLastStep;
}

}  // namespace

int VideoQualityCeilingBps(int width, int height) {
  const int64_t area = areaOf(width, height);
  for (int i = 0; i <= kLastStep; ++i) {
    const auto& s = kVideoQualitySteps[i];
    if (areaOf(s.width, s.height) <= area) return i == 0 ? 2'000'000 : s.bps;
  }
  return kVideoQualitySteps[kLastStep].bps;
}

std::pair<int, int> VideoQualityStepSize(int step) {
  if (step < 0 || step > kLastStep) return {0, 0};
  return {kVideoQualitySteps[step].width, kVideoQualitySteps[step].height};
}

void VideoTargetKeeper::setRange(int floor, int start, int ceiling) {
  if (floor <= 0 || start < floor || ceiling < start) return;
  int best = kLastStep;
  for (int i = 0; i <= kLastStep; ++i) {
    if (kVideoQualitySteps[i].bps <= ceiling) {
      best = i;
      break;
    }
  }
  std::lock_guard lk(mu_);
  target_.BitrateBps = std::max(floor, std::min(start, kVideoStartCap));
  target_.QualityStep = stepFor(best, target_.BitrateBps);
  target_.Width = kVideoQualitySteps[target_.QualityStep].width;
  target_.Height = kVideoQualitySteps[target_.QualityStep].height;
}

void VideoTargetKeeper::setAudioRange(int bps) {
  if (bps <= 0) return;
  std::lock_guard lk(mu_);
  target_.AudioBitrateBps = bps;
}

VideoTarget VideoTargetKeeper::current() const {
  std::lock_guard lk(mu_);
  return target_;
}

}  // namespace kandro::client
