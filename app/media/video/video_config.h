// VideoConfig: the shape of one encoded video stream. The capture engine
// chooses it and the H.264 encoder is built and rebuilt from it.
#pragma once

#include <cstdint>

namespace kandro::media {

struct VideoConfig {
  int32_t width = 640;
  int32_t height = 480;
  int32_t fps = 20;
  double keyframeIntervalSeconds = 30.0;
  int32_t initialBitrateBps = 400000;

  friend bool operator==(const VideoConfig&, const VideoConfig&) = default;
};

}  // namespace kandro::media
