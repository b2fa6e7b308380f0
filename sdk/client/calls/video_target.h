// The video quality ladder (five frame sizes with their bitrates) and the
// encoder target that the app polls during a call. VideoTargetKeeper holds
// the target as the app's bitrate ranges start it: the video range sets a
// target of the start bitrate (at most 400,000 bit/s, never below the
// floor) and the ladder step that target affords within the ceiling; the
// audio range sets the audio bitrate. Adapting the target to the link is
// not done here: until that arrives, the target stays where the ranges put
// it.
//
// Thread safety: VideoTargetKeeper's members may be called from any thread
// (own lock); the ladder functions are pure.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <utility>

namespace kandro::client {

struct VideoQualityStep {
  int width = 0;
  int height = 0;
  int bps = 0;
};

// Largest frame first.
inline constexpr std::array<VideoQualityStep, 5> kVideoQualitySteps{{
    {1280, 720, 1'200'000},
    {960, 540, 700'000},
    {640, 480, 450'000},
    {480, 360, 250'000},
    {352, 288, 120'000},
}};
inline constexpr int kVideoBitrateFloor = 60'000;
// The target a video range starts at, at most.
inline constexpr int kVideoStartCap = 400'000;

// The video bitrate ceiling for a camera frame size: the first step whose
// area is not larger than the camera's (2,000,000 for the largest step), or
// the smallest step's bitrate when none is.
int VideoQualityCeilingBps(int width, int height);
// (width, height) of a step; (0, 0) outside the ladder.
std::pair<int, int> VideoQualityStepSize(int step);

// The encoder target. Width and height are 0 and the step -1 until a video
// range was set.
struct VideoTarget {
  int BitrateBps = 0;
  int FPSDivisor = 1;
  int Width = 0;
  int Height = 0;
  int QualityStep = -1;
  bool Paused = false;
  int AudioLossPercent = 0;
  int AudioBitrateBps = 0;
};

class VideoTargetKeeper {
 public:
  // Ignored unless 0 < floor <= start <= ceiling.
  void setRange(int floor, int start, int ceiling);
  // Ignored unless bps > 0.
  void setAudioRange(int bps);
  VideoTarget current() const;

 private:
  mutable std::mutex mu_;
  VideoTarget target_;  // guarded by mu_
};

}  // namespace kandro::client
