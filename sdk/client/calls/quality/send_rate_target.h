// The encoder target that the app polls during a call: the video and audio
// bitrates, the frame size and frame rate, whether video pauses, and the
// packet loss the audio encoder should be prepared for. The C interface hands
// it to the app packed into one 64-bit integer.
//
// Thread safety: a plain value type.
#pragma once

namespace kandro::client {

// The target a video range starts at, at most.
inline constexpr int kVideoStartCap = 400'000;

// Width and height are 0 and the step -1 while video regulation has not
// started.
struct VideoTarget {
  int BitrateBps = 0;
  int FPSDivisor = 1;  // 1 = full frame rate, 2 = half
  int Width = 0;
  int Height = 0;
  int QualityStep = -1;      // index into the quality ladder, 0 = largest
  bool Paused = false;       // the encoder should send no video
  int AudioLossPercent = 0;  // 0 to 30
  int AudioBitrateBps = 0;

  bool operator==(const VideoTarget&) const = default;
};

}  // namespace kandro::client
