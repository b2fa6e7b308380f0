#include "app/media/video/video_capture_engine.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>

#include "app/media/video/camera_config.h"
#include "app/media/video/queue_barrier.h"

namespace kandro::media {
namespace {

using Kind = VideoCaptureEngine::State::Kind;

constexpr auto kKeyframeAskInterval = std::chrono::milliseconds(500);

}  // namespace

std::string toString(const VideoCaptureEngine::State& s) {
  switch (s.kind) {
    case Kind::capturing:
      return fmt::format("capturing({})", s.streamID);
    case Kind::paused:
      return fmt::format("paused({})", s.streamID);
    case Kind::idle:
      break;
  }
  return "idle";
}

VideoCaptureEngine::VideoCaptureEngine(Deps deps)
    : deps_(std::move(deps)), sessionQueue_(*deps_.clock) {}

VideoCaptureEngine::~VideoCaptureEngine() {
  sessionQueue_.stop();
  std::shared_ptr<H264Encoder> encoder;
  {
    std::lock_guard lk(mu_);
    encoder = std::move(encoder_);
  }
  // The encoder's queue is joined here, before the fields its output reads go.
  encoder.reset();
  deps_.source->setFrameSink(nullptr);
}

void VideoCaptureEngine::onQueue(std::function<void()> block, double delaySeconds) {
  sessionQueue_.schedule(std::chrono::duration_cast<concurrency::Duration>(
                             std::chrono::duration<double>(delaySeconds)),
                         std::move(block));
}

void VideoCaptureEngine::waitIdle() {
  drainQueue(sessionQueue_);
  std::shared_ptr<H264Encoder> encoder;
  {
    std::lock_guard lk(mu_);
    encoder = encoder_;
  }
  if (encoder) encoder->waitIdle();
  // The encoder's output may have asked the session queue for a re-poll.
  drainQueue(sessionQueue_);
}

void VideoCaptureEngine::log(const std::string& message) {
  const std::string line = "[VideoCaptureEngine] " + message;
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  if (logHandler) logHandler(line);
}

void VideoCaptureEngine::announceState() {
  State s;
  {
    std::lock_guard lk(mu_);
    s = state_;
  }
  if (auto observer = onStateChanged; observer && deps_.ownerQueue) {
    deps_.ownerQueue([observer, s] { observer(s); });
  }
}

void VideoCaptureEngine::announceCamera() {
  if (!attachedDevice_) {
    if (auto observer = onCameraMissing; observer && deps_.ownerQueue) deps_.ownerQueue(observer);
    return;
  }
  if (auto observer = onCameraAttached; observer && deps_.ownerQueue) {
    deps_.ownerQueue([observer, id = attachedDevice_->uniqueID] { observer(id); });
  }
}

VideoCaptureEngine::State VideoCaptureEngine::state() const {
  std::lock_guard lk(mu_);
  return state_;
}

CameraPosition VideoCaptureEngine::currentPosition() const {
  std::lock_guard lk(mu_);
  return currentPosition_;
}

VideoConfig VideoCaptureEngine::cameraConfig() const {
  std::lock_guard lk(mu_);
  return cameraConfig_;
}

VideoConfig VideoCaptureEngine::baseConfig() const {
  std::lock_guard lk(mu_);
  return baseConfig_;
}

VideoConfig VideoCaptureEngine::encoderConfig() const {
  std::lock_guard lk(mu_);
  return config_;
}

void VideoCaptureEngine::start(uint32_t streamID, std::shared_ptr<VideoCallPort> client,
                               std::optional<VideoConfig> config) {
  if (state().kind != Kind::idle) stop();
  {
    std::lock_guard lk(mu_);
    client_ = client;
    streamID_ = streamID;
    basePTS_.reset();
    encoderWidth_ = encoderHeight_ = 0;
  }
  VideoConfig camera;
  if (config) {
    camera = *config;
  } else if (auto device = deps_.preferredCamera ? deps_.preferredCamera() : std::nullopt) {
    camera = bestCameraConfig(*device, kCaptureFps, *deps_.table);
  }
  const LadderOpening opening = openLadder(client, camera);
  VideoConfig base = camera;
  base.width = opening.width;
  base.height = opening.height;
  base.initialBitrateBps = opening.bitrate;
  {
    std::lock_guard lk(mu_);
    cameraConfig_ = camera;
    baseConfig_ = base;
  }
  onQueue([this, opening] {
    qualityStep_ = opening.rung;
    regulatedBitrate_ = static_cast<int32_t>(opening.targetBitrate);
    frameDivisor_ = 1;
    videoPaused_ = false;
    lastTargetPoll_.reset();
  });
  log(fmt::format("video starts: camera {}x{} @{}, ceiling {} bps, opens within {}x{} at {} bps",
                  camera.width, camera.height, camera.fps, camera.initialBitrateBps, base.width,
                  base.height, base.initialBitrateBps));

  auto encoder = std::make_shared<H264Encoder>(base);
  encoder->onEncodedFrame = [this](std::vector<uint8_t> data, bool keyframe, int64_t pts) {
    onEncodedFrame(std::move(data), keyframe, pts);
  };
  encoder->onError = [this](int32_t status) { log(fmt::format("encoder error {}", status)); };
  encoder->onLog = [this](const std::string& line) { log(line); };
  std::shared_ptr<H264Encoder> previous;
  CameraPosition position;
  {
    std::lock_guard lk(mu_);
    previous = std::exchange(encoder_, std::move(encoder));
    position = currentPosition_;
  }
  previous.reset();

  onQueue([this, position] {
    configureSession(position);
    announceCamera();
    if (!deps_.source->isRunning()) deps_.source->startRunning();
    // The first keyframe can go out before the peer takes the call's media:
    // the callee's camera starts with the answer, before the caller has
    // joined, and the caller's before its join reaches the service. The
    // stream's first frame asks for no keyframe at the peer, so without these
    // it would see no picture until the next periodic keyframe.
    onQueue([this] { requestKeyframeFromEncoder(); }, 0.5);
    onQueue([this] { requestKeyframeFromEncoder(); }, 1.5);
  });
  {
    std::lock_guard lk(mu_);
    state_ = State{Kind::capturing, streamID};
  }
  announceState();
}

void VideoCaptureEngine::stop() {
  std::shared_ptr<H264Encoder> encoder;
  {
    std::lock_guard lk(mu_);
    encoder = std::move(encoder_);
    encoderWidth_ = encoderHeight_ = 0;
    baseConfig_ = VideoConfig{};
    config_ = VideoConfig{};
    basePTS_.reset();
    streamID_ = 0;
    client_.reset();
    state_ = State{};
  }
  // Outside the lock: dropping the encoder joins its queue, whose output
  // takes the lock.
  encoder.reset();
  announceState();
  onQueue([this] {
    if (deps_.source->isRunning()) deps_.source->stopRunning();
    deps_.source->detach();
    attachedDevice_.reset();
    if (deps_.source->hasFrameSink()) deps_.source->setFrameSink(nullptr);
  });
}

void VideoCaptureEngine::pause() {
  {
    std::lock_guard lk(mu_);
    if (state_.kind != Kind::capturing) return;
    state_.kind = Kind::paused;
  }
  onQueue([this] {
    if (deps_.source->isRunning()) deps_.source->stopRunning();
  });
  announceState();
}

void VideoCaptureEngine::resume() {
  CameraPosition position;
  {
    std::lock_guard lk(mu_);
    if (state_.kind != Kind::paused) return;
    state_.kind = Kind::capturing;
    encoderWidth_ = encoderHeight_ = 0;
    position = currentPosition_;
  }
  announceState();
  onQueue([this, position] {
    configureSession(position);
    announceCamera();
    if (!deps_.source->isRunning()) deps_.source->startRunning();
    requestKeyframeFromEncoder();
    // The peer's decoder may have missed the first keyframe while the camera
    // was still opening.
    onQueue([this] { requestKeyframeFromEncoder(); }, 0.5);
    onQueue([this] { requestKeyframeFromEncoder(); }, 1.5);
  });
}

void VideoCaptureEngine::switchCamera(CameraPosition position) {
  if (position != CameraPosition::back && position != CameraPosition::front) return;
  {
    std::lock_guard lk(mu_);
    currentPosition_ = position;
  }
  onQueue([this, position] {
    deps_.source->detach();
    attachedDevice_.reset();
    attachCamera(position);
    if (attachedDevice_) selectActiveFormat(*attachedDevice_, cameraConfig());
    announceCamera();
    bool capturing;
    {
      std::lock_guard lk(mu_);
      capturing = state_.kind == Kind::capturing;
      encoderWidth_ = encoderHeight_ = 0;
    }
    if (capturing && !deps_.source->isRunning()) deps_.source->startRunning();
    requestKeyframeFromEncoder();
  });
}

void VideoCaptureEngine::configureSession(CameraPosition position) {
  deps_.source->detach();
  attachedDevice_.reset();
  attachCamera(position);
  if (attachedDevice_) selectActiveFormat(*attachedDevice_, cameraConfig());
  if (!deps_.source->hasFrameSink()) {
    deps_.source->setFrameSink([this](CapturedFrame frame) {
      // Late frames are dropped, not queued.
      if (framePending_.exchange(true)) return;
      onQueue([this, frame = std::move(frame)] {
        framePending_ = false;
        onFrame(frame);
      });
    });
  }
}

void VideoCaptureEngine::attachCamera(CameraPosition position) {
  std::optional<CameraDevice> device =
      deps_.preferredCamera ? deps_.preferredCamera() : std::nullopt;
  if (!device || !deps_.source->attach(*device)) {
    log(fmt::format("No camera available for position {}", toString(position)));
    return;
  }
  attachedDevice_ = std::move(device);
}

void VideoCaptureEngine::selectActiveFormat(const CameraDevice& device, const VideoConfig& config) {
  const auto index = chooseActiveFormat(device.formats, config);
  if (!index) {
    log(fmt::format("no matching activeFormat for {}x{}", config.width, config.height));
    return;
  }
  const CameraFormat& f = device.formats[*index];
  if (auto failure = deps_.source->setActiveFormat(f, config.fps)) {
    log("failed to set activeFormat: " + *failure);
    return;
  }
  log(fmt::format("activeFormat {}x{} @{}fps", f.width, f.height, config.fps));
}

void VideoCaptureEngine::requestKeyframeFromEncoder() {
  std::lock_guard lk(mu_);
  if (encoder_) encoder_->requestKeyframe();
}

void VideoCaptureEngine::onFrame(const CapturedFrame& frame) {
  {
    std::lock_guard lk(mu_);
    if (!basePTS_) basePTS_ = frame.ptsUs;
  }
  pollVideoTarget(frame.ptsUs);
  ++capturedFrames_;
  if (videoPaused_) return;
  if (capturedFrames_ % frameDivisor_ != 0) return;
  if (frame.image || frame.picture) updateEncoderSize(frame.width(), frame.height());
  std::shared_ptr<H264Encoder> encoder;
  {
    std::lock_guard lk(mu_);
    encoder = encoder_;
  }
  if (!encoder) return;
  // A frame still in the camera's layout is converted by the encoder, at
  // the size it encodes.
  if (frame.image) {
    encoder->encode(frame.image, frame.ptsUs);
  } else {
    encoder->encode(frame.picture, frame.ptsUs);
  }
}

void VideoCaptureEngine::updateEncoderSize(int32_t cameraWidth, int32_t cameraHeight) {
  std::string line;
  {
    std::lock_guard lk(mu_);
    const auto [w, h] = encoderSize(cameraWidth, cameraHeight, baseConfig_);
    if (w == encoderWidth_ && h == encoderHeight_) return;
    encoderWidth_ = w;
    encoderHeight_ = h;
    const int32_t bitrate = regulatedBitrate_ > 0
                                ? std::min(baseConfig_.initialBitrateBps, regulatedBitrate_)
                                : baseConfig_.initialBitrateBps;
    config_ = VideoConfig{w, h, baseConfig_.fps, baseConfig_.keyframeIntervalSeconds, bitrate};
    line = fmt::format("encoder set to {}x{} at {} bps, camera frame {}x{}", w, h, bitrate,
                       cameraWidth, cameraHeight);
    if (encoder_) {
      encoder_->reconfigure(config_);
      encoder_->requestKeyframe();
    }
  }
  log(line);
}

void VideoCaptureEngine::onEncodedFrame(std::vector<uint8_t> data, bool keyframe, int64_t ptsUs) {
  std::shared_ptr<VideoCallPort> client;
  uint32_t streamID = 0;
  uint32_t timestampMs = 0;
  {
    std::lock_guard lk(mu_);
    const int64_t elapsedUs = basePTS_ ? std::max<int64_t>(ptsUs - *basePTS_, 0) : 0;
    // Unsigned milliseconds since the first frame; the receiver reads them
    // modulo 2^32, so they wrap after about 49.7 days.
    timestampMs = static_cast<uint32_t>(static_cast<uint64_t>(elapsedUs / 1000));
    client = client_.lock();
    if (!client || state_.kind != Kind::capturing) return;
    streamID = state_.streamID;
  }
  const int32_t code = client->sendVideoFrame(streamID, timestampMs, keyframe, data);
  switch (code) {
    case 0:
    case 1:
      return;
    case 2:
    case 3: {
      std::lock_guard lk(mu_);
      const auto now = deps_.clock->now();
      if (lastKeyframeAsked_ && now - *lastKeyframeAsked_ < kKeyframeAskInterval) return;
      lastKeyframeAsked_ = now;
      if (encoder_) encoder_->requestKeyframe();
      return;
    }
    case -3:
      log(fmt::format("a frame {} bytes was too large to send (keyframe {})", data.size(),
                      keyframe ? "true" : "false"));
      requestTargetRepoll();
      return;
    default:
      log(fmt::format("sendVideoFrame failed, code {}", code));
  }
}

}  // namespace kandro::media
