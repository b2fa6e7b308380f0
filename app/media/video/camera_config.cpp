#include "app/media/video/camera_config.h"

#include <algorithm>
#include <cmath>

namespace kandro::media {
namespace {

double aspectOf(int32_t w, int32_t h) {
  return static_cast<double>(std::max(w, h)) / static_cast<double>(std::min(w, h));
}

bool isSixteenByNine(int32_t w, int32_t h) { return std::abs(aspectOf(w, h) - 16.0 / 9.0) < 0.01; }

}  // namespace

double CameraFormat::topFrameRate() const {
  double top = 0;
  for (double r : maxFrameRates) top = std::max(top, r);
  return top;
}

const char* toString(CameraPosition p) {
  switch (p) {
    case CameraPosition::back:
      return "back";
    case CameraPosition::front:
      return "front";
    case CameraPosition::unspecified:
      break;
  }
  return "unspecified";
}

VideoConfig bestCameraConfig(const CameraDevice& device, double fps,
                             const VideoQualityTable& table) {
  int32_t bestW = 640, bestH = 480;
  bool bestWide = false;
  {
    for (const CameraFormat& f : device.formats) {
      const int32_t w = f.width, h = f.height;
      if (w > 1280 || h > 720 || w < 320 || h < 240) continue;
      if (f.topFrameRate() < fps) continue;
      const bool wide = isSixteenByNine(w, h);
      const bool take =
          (wide && !bestWide) ||
          (wide == bestWide && static_cast<int64_t>(w) * h > static_cast<int64_t>(bestW) * bestH);
      if (take) {
        bestW = w;
        bestH = h;
        bestWide = wide;
      }
    }
  }
  VideoConfig c;
  c.width = bestW;
  c.height = bestH;
  c.fps = static_cast<int32_t>(fps);
  c.keyframeIntervalSeconds = 30.0;
  c.initialBitrateBps = table.ceiling(bestW, bestH);
  return c;
}

int64_t activeFormatScore(const CameraFormat& f, int32_t width, int32_t height) {
  const double distance = std::abs(aspectOf(f.width, f.height) - aspectOf(width, height));
  return static_cast<int64_t>(distance * 1000000.0) + (f.width - width) + (f.height - height);
}

std::optional<size_t> chooseActiveFormat(const std::vector<CameraFormat>& formats,
                                         const VideoConfig& config) {
  std::optional<size_t> best;
  int64_t bestScore = 0;
  for (size_t i = 0; i < formats.size(); ++i) {
    const CameraFormat& f = formats[i];
    if (f.width < config.width || f.height < config.height) continue;
    const bool fast = f.maxFrameRates.empty() ? config.fps <= 0 : f.topFrameRate() >= config.fps;
    if (!fast) continue;
    const int64_t score = activeFormatScore(f, config.width, config.height);
    if (!best || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

std::pair<int32_t, int32_t> encoderSize(int32_t cw, int32_t ch, const VideoConfig& base) {
  if (cw < 1 || ch < 1) return {base.width, base.height};
  const double baseArea = static_cast<double>(base.width) * static_cast<double>(base.height);
  const double cameraArea = static_cast<double>(cw) * static_cast<double>(ch);
  const double s = std::min(1.0, std::sqrt(baseArea / cameraArea));
  const auto side = [s](int32_t v) {
    auto r = static_cast<int32_t>(static_cast<double>(v) * s);
    if (r < 3) r = 2;
    return r & ~1;
  };
  return {side(cw), side(ch)};
}

VideoConfig configForQualityStep(std::optional<int32_t> rung, const VideoConfig& base,
                                 const VideoQualityTable& table) {
  if (!rung) return base;
  const int64_t packed = table.stepSize(*rung);
  if (packed <= 0) return base;
  const auto w = static_cast<int32_t>(packed >> 32);
  const auto h = static_cast<int32_t>(packed & 0xffffffff);
  if (static_cast<int64_t>(w) * h < static_cast<int64_t>(base.width) * base.height) {
    VideoConfig c = base;
    c.width = w;
    c.height = h;
    return c;
  }
  return base;
}

}  // namespace kandro::media
