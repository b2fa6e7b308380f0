// H264Encoder: camera frames in, H.264 access units out, on openh264.
//
// Output is Annex-B with four-byte start codes; every keyframe's unit starts
// with the sequence and then the picture parameter set. The stream is
// Constrained Baseline (no B-frames: output order is input order), one slice
// per picture, an IDR every trunc(keyframe interval) × fps frames and when
// asked. After each new session up to ten near-black frames (mean luma ≤ 7)
// are dropped, so a camera that is still opening sends no black keyframe.
// Frames whose size differs from the config's are scaled to it; frames in the
// camera's layout are converted and scaled to it in one pass.
//
// Thread safety: every public member may be called from any thread; the work
// runs on the encoder's own serial queue. The callbacks are set once by the
// owner before frames flow and are called on that queue. Destruction drops
// queued work and joins the queue; it must not happen on the queue itself
// (from inside a callback).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/media/video/camera_picture.h"
#include "app/media/video/i420_frame.h"
#include "app/media/video/video_config.h"
#include "internal/concurrency/timer_queue.h"

class ISVCEncoder;

namespace kandro::media {

// Two windows a stream should keep to: at most `bytesPerWindow` within
// `windowSeconds` (twice the average rate over one second) and at most
// `bytesPerFrame` within one frame interval.
struct DataRateLimits {
  int64_t bytesPerWindow = 0;
  double windowSeconds = 1.0;
  int64_t bytesPerFrame = 72000;
  double frameSeconds = 0;
  friend bool operator==(const DataRateLimits&, const DataRateLimits&) = default;
};
DataRateLimits dataRateLimits(int32_t bitrateBps, int32_t fps);

// How a session is set up for one config.
struct EncoderSessionSettings {
  bool lowLatency = false;  // shorter side below 540
  int64_t intraPeriod = 0;  // trunc(keyframe interval) × fps, in frames
  DataRateLimits limits;    // for the config's bitrate and fps
  friend bool operator==(const EncoderSessionSettings&, const EncoderSessionSettings&) = default;
};
EncoderSessionSettings encoderSessionSettings(const VideoConfig& config);

class H264Encoder {
 public:
  // Annex-B bytes, keyframe flag, the presentation time given to encode().
  using EncodedFrameHandler = std::function<void(std::vector<uint8_t>, bool, int64_t)>;

  // Creates the first session at once, on the caller's thread.
  explicit H264Encoder(const VideoConfig& config);
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  EncodedFrameHandler onEncodedFrame;
  std::function<void(const std::string&)> onLog;
  std::function<void(int32_t)> onError;

  // `ptsUs`: presentation time in microseconds, handed back with the output.
  void encode(std::shared_ptr<const I420Frame> frame, int64_t ptsUs);
  // The same for a frame in the camera's layout: written at the session's
  // size straight into the encoder's kept buffer.
  void encode(std::shared_ptr<const CameraPicture> picture, int64_t ptsUs);
  void requestKeyframe();
  // Only with a live session: stores the bitrate and applies it (and its
  // limits) to the running session without a restart.
  void setBitrate(int32_t bps);
  // Drops the session and builds a new one for `config`.
  void reconfigure(const VideoConfig& config);

  // Waits until the work queued before this call has run.
  void waitIdle();
  // The config of the current session (read on the queue).
  VideoConfig config();
  bool hasSession();

 private:
  void createSession();
  void dropSession();
  void encodeOnQueue(const I420Frame& frame, int64_t ptsUs);
  void log(const std::string& line);
  void fail(const std::string& what, int32_t status);

  // Queue-only state.
  ISVCEncoder* session_ = nullptr;
  VideoConfig config_;
  bool forceNextKeyframe_ = false;
  int blackFramesToSkip_ = 0;
  int blackFramesSkipped_ = 0;
  std::vector<uint8_t> lastSPS_;
  std::vector<uint8_t> lastPPS_;
  // The last frame scaled or written to the session's size; its buffer is
  // reused.
  I420Frame scaled_;
  // Declared last: destroyed (and joined) first.
  concurrency::TimerQueue queue_;
};

}  // namespace kandro::media
