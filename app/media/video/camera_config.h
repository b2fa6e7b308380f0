// The capture engine's pure choices: which camera format and size to use,
// the encoder's size for a camera frame, and a quality rung's config.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/media/video/video_call_port.h"
#include "app/media/video/video_config.h"
#include "app/media/video/video_source.h"

namespace kandro::media {

// The largest 16:9 format (else the largest) of at most 1280 × 720 and at
// least 320 × 240 that reaches `fps`; 640 × 480 when none does. Keyframe
// interval 30 s, bitrate the ceiling for the chosen size.
VideoConfig bestCameraConfig(const CameraDevice& device, double fps,
                             const VideoQualityTable& table);

// |aspect distance| × 1e6 (truncated) + surplus width + surplus height.
int64_t activeFormatScore(const CameraFormat& f, int32_t width, int32_t height);

// The index of the lowest-scoring format at least `config`'s size that
// reaches its fps (the first one on equal scores); none when no format fits.
std::optional<size_t> chooseActiveFormat(const std::vector<CameraFormat>& formats,
                                         const VideoConfig& config);

// The camera frame scaled to at most the base's area, aspect kept, never
// enlarged, both sides even and at least 2.
std::pair<int32_t, int32_t> encoderSize(int32_t cameraWidth, int32_t cameraHeight,
                                        const VideoConfig& base);

// `base` with the rung's size when the rung is strictly smaller in area;
// otherwise (no rung, unknown rung, not smaller) `base` itself.
VideoConfig configForQualityStep(std::optional<int32_t> rung, const VideoConfig& base,
                                 const VideoQualityTable& table);

}  // namespace kandro::media
