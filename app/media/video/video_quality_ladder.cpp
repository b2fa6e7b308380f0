// The capture engine's side of the send regulator: the opening at start, the
// target poll about once per second of capture time, and the early re-poll
// after a frame too large to send.
#include <fmt/format.h>

#include "app/media/video/camera_config.h"
#include "app/media/video/video_capture_engine.h"

namespace kandro::media {
namespace {

constexpr int64_t kPollIntervalUs = 1000000;

}  // namespace

VideoCaptureEngine::LadderOpening VideoCaptureEngine::openLadder(
    const std::shared_ptr<VideoCallPort>& client, const VideoConfig& cameraConfig) const {
  const int32_t ceiling = cameraConfig.initialBitrateBps;
  LadderOpening o{cameraConfig.width, cameraConfig.height, ceiling, std::nullopt, 0};
  if (!client) return o;
  client->setVideoBitrateRange(deps_.table->floor(), ceiling, ceiling);
  const VideoTarget target = client->videoTarget();
  const VideoConfig rung = configForQualityStep(target.qualityStep, cameraConfig, *deps_.table);
  o.width = rung.width;
  o.height = rung.height;
  const auto targetBitrate = static_cast<int32_t>(target.bitrate);
  o.bitrate = targetBitrate > 0 ? std::min(ceiling, targetBitrate) : ceiling;
  o.rung = target.qualityStep;
  o.targetBitrate = target.bitrate;
  return o;
}

void VideoCaptureEngine::pollVideoTarget(int64_t ptsUs) {
  if (lastTargetPoll_ && ptsUs - *lastTargetPoll_ < kPollIntervalUs) return;
  lastTargetPoll_ = ptsUs;
  std::shared_ptr<VideoCallPort> client;
  {
    std::lock_guard lk(mu_);
    client = client_.lock();
  }
  if (!client) return;
  const VideoTarget target = client->videoTarget();
  const auto bitrate = static_cast<int32_t>(target.bitrate);
  if (bitrate <= 0) return;

  std::string line;
  {
    std::lock_guard lk(mu_);
    if (bitrate != regulatedBitrate_) {
      regulatedBitrate_ = bitrate;
      if (encoder_) encoder_->setBitrate(bitrate);
    }
    if (target.qualityStep != qualityStep_) {
      qualityStep_ = target.qualityStep;
      const VideoConfig c = configForQualityStep(qualityStep_, cameraConfig_, *deps_.table);
      if (c.width != baseConfig_.width || c.height != baseConfig_.height) {
        line = fmt::format("size {}x{} -> {}x{} at {} bps", baseConfig_.width, baseConfig_.height,
                           c.width, c.height, target.bitrate);
        baseConfig_ = c;
        encoderWidth_ = encoderHeight_ = 0;
      }
    }
    frameDivisor_ = std::max<int64_t>(target.frameDivisor, 1);
    if (videoPaused_ && !target.paused && encoder_) encoder_->requestKeyframe();
    videoPaused_ = target.paused;
  }
  if (!line.empty()) log(line);
}

void VideoCaptureEngine::requestTargetRepoll() {
  onQueue([this] { lastTargetPoll_.reset(); });
}

}  // namespace kandro::media
