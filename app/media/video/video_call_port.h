// What the video capture engine needs of the signed-in client and of the
// SDK's send regulator. The real port sits over KandroClient (its target is
// KandroClient::decodeVideoTarget of Kandro_VideoTarget); tests script one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kandro::media {

// The regulator's current target for the call's video.
struct VideoTarget {
  uint32_t bitrate = 0;       // bits per second; 0: no usable target
  uint32_t frameDivisor = 1;  // keep one captured frame in this many; never 0
  bool paused = false;
  std::optional<int32_t> qualityStep;  // rung index; none without a bitrate
};

// Thread safety: called from the engine's caller thread, its session queue
// and the encoder's queue; implementations must accept any thread.
class VideoCallPort {
 public:
  virtual ~VideoCallPort() = default;
  // Kandro_SendVideoFrame's status: 0 sent, 1 dropped (queue full), 2
  // dropped (a keyframe is wanted), 3 sent (the peer asked for a keyframe),
  // −3 too large to send, −1/−2 failures.
  virtual int32_t sendVideoFrame(uint32_t streamID, uint32_t ptsMs, bool keyframe,
                                 std::span<const uint8_t> bytes) = 0;
  // The decoded regulator target (an unknown client decodes as the defaults).
  virtual VideoTarget videoTarget() = 0;
  // Kandro_SetVideoBitrateRange.
  virtual void setVideoBitrateRange(int32_t floor, int32_t start, int32_t ceiling) = 0;
};

// The regulator's rung table, floor and ceilings, which the SDK owns and
// gives without a client: Kandro_VideoQualityStepSize,
// Kandro_VideoQualityCeiling and Kandro_VideoQualityFloor.
//
// Thread safety: any thread.
class VideoQualityTable {
 public:
  virtual ~VideoQualityTable() = default;
  // Width in the upper 32 bits, height in the lower; 0 for an unknown rung.
  virtual int64_t stepSize(int32_t rung) const = 0;
  virtual int32_t ceiling(int32_t width, int32_t height) const = 0;
  virtual int32_t floor() const = 0;
};

}  // namespace kandro::media
