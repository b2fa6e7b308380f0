// EchoCanceller: removes from the microphone what the speaker played. Both
// sides come in 10 ms frames of 48 kHz mono float: the far end as it goes to
// the speaker, the near end as the microphone took it, cleaned in place.
// `makeWebRtcEchoCanceller` builds the one over the WebRTC audio processing
// module (echo cancellation with delay estimation, high-pass filter).
//
// Thread safety: the two sides may run on different threads at once (the
// speaker's and the microphone's), each side on one thread; an
// implementation serialises them.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

namespace kandro::media {

class EchoCanceller {
 public:
  static constexpr size_t kFrameSamples = 480;  // 10 ms at 48 kHz

  virtual ~EchoCanceller() = default;
  // One frame of what the speaker plays.
  virtual void analyzeFarEnd(std::span<const float> frame) = 0;
  // One frame of the microphone, echo removed in place.
  virtual void processNearEnd(std::span<float> frame) = 0;
};

// Nothing when the processing module cannot be set up.
std::unique_ptr<EchoCanceller> makeWebRtcEchoCanceller();

}  // namespace kandro::media
