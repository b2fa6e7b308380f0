#include "sdk/client/calls/video_target.h"

#include <algorithm>

namespace kandro::client {

void VideoTargetKeeper::setRange(int floor, int start, int ceiling) {
  if (floor <= 0 || start < floor || ceiling < start) return;
  const Quality q = startQuality(ceiling, std::max(floor, std::min(start, kVideoStartCap)), {});
  std::lock_guard lk(mu_);
  target_.BitrateBps = std::max(floor, std::min(start, kVideoStartCap));
  target_.QualityStep = q.step;
  target_.Width = kQualityLadder[q.step].width;
  target_.Height = kQualityLadder[q.step].height;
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
