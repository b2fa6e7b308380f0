// A stand-in camera for the call tests and the call benchmark: 640 × 480
// pictures at 20 frames per second of the steady clock, vertical bars that
// move one step per picture, and the picture's number burned into the top
// band as 16 black-or-white blocks (bit 15 first), large enough to survive
// scaling and compression. `readCounter` reads the number back from a
// decoded picture of any size.
//
// Thread safety: the VideoSource members as the capture engine calls them;
// pictures are delivered on the camera's own thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "app/media/video/frame_sink_slot.h"
#include "app/media/video/i420_frame.h"
#include "app/media/video/video_source.h"

namespace kandro::media::testing {

class MovingBarsCamera final : public VideoSource {
 public:
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kCounterBits = 16;

  MovingBarsCamera();
  ~MovingBarsCamera() override;

  // The device the engine is told to use.
  static CameraDevice device();
  // Picture `counter` as the camera draws it.
  static I420Frame draw(uint32_t counter);
  // The number burned into `picture`; none when a block is neither dark nor
  // light enough to tell.
  static std::optional<uint32_t> readCounter(const I420Frame& picture);

  bool attach(const CameraDevice& device) override;
  void detach() override;
  std::optional<std::string> setActiveFormat(const CameraFormat& format, int32_t fps) override;
  void setFrameSink(FrameSink sink) override;
  bool hasFrameSink() const override;
  void startRunning() override;
  void stopRunning() override;
  bool isRunning() const override;

  // Pictures handed to the sink so far.
  uint32_t delivered() const { return next_.load(); }

 private:
  struct Runner;
  FrameSinkSlot sink_;
  std::atomic<uint32_t> next_{0};
  std::unique_ptr<Runner> runner_;
};

}  // namespace kandro::media::testing
