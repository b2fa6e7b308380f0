// VideoCaptureEngine: the camera side of a video call.
//
// It runs the camera through a VideoSource, keeps the frames the send
// regulator wants (pause flag, frame-rate divisor), scales them to the
// current rung of the quality ladder, encodes them with an H264Encoder and
// sends each access unit on the call's stream with a millisecond timestamp
// counted from the first frame after start (wrapping modulo 2^32). About once
// per second of capture time it reads the regulator's target and applies its
// bitrate, rung, divisor and pause flag. One engine lives as long as the call
// model and serves every call.
//
// Thread safety: start/stop/pause/resume/switchCamera are called on the
// owner thread. The session queue runs the camera work, the frame path, the
// ladder's poll and the delayed keyframe requests; encoded frames are sent on
// the encoder's queue. The fields those threads share sit under one mutex.
// onStateChanged, onCameraAttached and onCameraMissing are posted to the
// owner thread through Deps::ownerQueue; logHandler is called on whichever
// thread logs.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/media/video/h264_encoder.h"
#include "app/media/video/video_call_port.h"
#include "app/media/video/video_config.h"
#include "app/media/video/video_source.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/timer_queue.h"

namespace kandro::media {

class VideoCaptureEngine {
 public:
  static constexpr double kCaptureFps = 20.0;

  struct State {
    enum class Kind { idle, capturing, paused };
    Kind kind = Kind::idle;
    uint32_t streamID = 0;
    friend bool operator==(const State&, const State&) = default;
  };

  struct Deps {
    VideoSource* source = nullptr;             // outlives the engine
    const VideoQualityTable* table = nullptr;  // outlives the engine
    // The user's chosen camera, else the default one; none without a camera.
    std::function<std::optional<CameraDevice>()> preferredCamera;
    // Runs a block later on the owner thread.
    std::function<void(std::function<void()>)> ownerQueue;
    concurrency::Clock* clock = &concurrency::Clock::system();
  };

  // What the ladder opening gives start().
  struct LadderOpening {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitrate = 0;
    std::optional<int32_t> rung;
    uint32_t targetBitrate = 0;
  };

  explicit VideoCaptureEngine(Deps deps);
  ~VideoCaptureEngine();
  VideoCaptureEngine(const VideoCaptureEngine&) = delete;
  VideoCaptureEngine& operator=(const VideoCaptureEngine&) = delete;

  std::function<void(const State&)> onStateChanged;
  std::function<void(const std::string&)> onCameraAttached;
  // The capture found no camera to attach (none connected, or it cannot be
  // opened); the call goes on without video of its own.
  std::function<void()> onCameraMissing;
  std::function<void(const std::string&)> logHandler;

  // `config` none: the preferred camera's best configuration at 20 fps.
  void start(uint32_t streamID, std::shared_ptr<VideoCallPort> client,
             std::optional<VideoConfig> config = std::nullopt);
  void stop();
  void pause();
  void resume();
  void switchCamera(CameraPosition position);

  State state() const;
  CameraPosition currentPosition() const;
  VideoConfig cameraConfig() const;
  VideoConfig baseConfig() const;
  // The config last handed to the encoder by the size check.
  VideoConfig encoderConfig() const;

  // Waits until the work queued on the session queue and the encoder before
  // this call (and the work that work queued) has run.
  void waitIdle();

  // The quality ladder: its opening at start and the rung's config.
  LadderOpening openLadder(const std::shared_ptr<VideoCallPort>& client,
                           const VideoConfig& cameraConfig) const;

 private:
  // Session queue.
  void configureSession(CameraPosition position);
  void attachCamera(CameraPosition position);
  void selectActiveFormat(const CameraDevice& device, const VideoConfig& config);
  void announceCamera();
  void onFrame(const CapturedFrame& frame);
  void updateEncoderSize(int32_t cameraWidth, int32_t cameraHeight);
  void pollVideoTarget(int64_t ptsUs);
  void requestKeyframeFromEncoder();
  // Encoder queue.
  void onEncodedFrame(std::vector<uint8_t> data, bool keyframe, int64_t ptsUs);
  void requestTargetRepoll();
  // Any thread.
  void announceState();
  void log(const std::string& message);
  void onQueue(std::function<void()> block, double delaySeconds = 0);

  Deps deps_;

  mutable std::mutex mu_;
  // Shared by the owner thread, the session queue and the encoder's queue.
  State state_;                                              // guarded by mu_
  std::weak_ptr<VideoCallPort> client_;                      // guarded by mu_
  std::shared_ptr<H264Encoder> encoder_;                     // guarded by mu_
  uint32_t streamID_ = 0;                                    // guarded by mu_
  VideoConfig config_;                                       // guarded by mu_
  int32_t encoderWidth_ = 0;                                 // guarded by mu_
  int32_t encoderHeight_ = 0;                                // guarded by mu_
  CameraPosition currentPosition_ = CameraPosition::front;   // guarded by mu_
  std::optional<int64_t> basePTS_;                           // guarded by mu_
  VideoConfig cameraConfig_;                                 // guarded by mu_
  VideoConfig baseConfig_;                                   // guarded by mu_
  std::optional<concurrency::TimePoint> lastKeyframeAsked_;  // guarded by mu_

  // Session queue only.
  std::optional<CameraDevice> attachedDevice_;
  std::optional<int32_t> qualityStep_;
  int32_t regulatedBitrate_ = 0;
  int64_t frameDivisor_ = 1;
  bool videoPaused_ = false;
  int64_t capturedFrames_ = 0;
  std::optional<int64_t> lastTargetPoll_;
  // A frame is waiting on the session queue: later ones are dropped.
  std::atomic<bool> framePending_{false};

  // Declared last: destroyed (and joined) first.
  concurrency::TimerQueue sessionQueue_;
};

std::string toString(const VideoCaptureEngine::State& s);

}  // namespace kandro::media
