// H264Decoder: the peer's H.264 access units in, I420 pictures out, on
// openh264.
//
// Each access unit arrives in Annex-B form with the sender's keyframe flag and
// millisecond timestamp. Only flagged keyframes may change the parameter sets:
// the decoder keeps the last SPS and PPS and builds a fresh openh264 decoder
// when they change (the sender changed size or restarted its encoder); it
// hands openh264 only the slice units (types 1 and 5) of each unit. Pictures
// carry the unit's timestamp unchanged. Units above 1 MiB are dropped.
//
// A picture goes out either as the decoder's own planes, read in place during
// the callback (a view copies them once, straight where it shows them), or
// as a copy of its own; one handler of either kind is set at a time.
//
// Thread safety: every public member may be called from any thread; decoding
// runs on the decoder's own serial queue and pictures are delivered on it.
// The two callbacks are guarded by one lock that is held while a callback
// runs, so no callback starts after invalidate() returns; a callback must not
// call back into the decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/media/video/i420_frame.h"
#include "internal/concurrency/timer_queue.h"

class ISVCDecoder;
struct TagBufferInfo;

namespace kandro::media {

class H264Decoder {
 public:
  static constexpr size_t kMaxAccessUnitBytes = 1 << 20;

  using DecodedFrameHandler = std::function<void(std::shared_ptr<const I420Frame>, uint32_t)>;
  // The planes are the decoder's and valid only during the call.
  using DecodedPlanesHandler = std::function<void(const I420Planes&, uint32_t)>;

  H264Decoder();
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // Each replaces the handler the other set; null removes it.
  void setOnDecodedFrame(DecodedFrameHandler handler);
  void setOnDecodedPlanes(DecodedPlanesHandler handler);
  void setOnError(std::function<void(int32_t)> handler);

  void decode(std::vector<uint8_t> accessUnit, bool isKeyframe, uint32_t timestampMs);
  // Decodes a unit whose picture comes too late to be shown: the picture is
  // not handed on, but the units predicted from it still decode (dropping it
  // would lose every picture until the next keyframe).
  void decodeUnshown(std::vector<uint8_t> accessUnit, bool isKeyframe, uint32_t timestampMs);
  // Removes both callbacks at once, then (on the queue) drops the decoder and
  // the parameter sets; decoding starts over at the next keyframe.
  void invalidate();

  // Waits until the work queued before this call has run.
  void waitIdle();
  // How many openh264 decoders were built so far (one per parameter-set
  // change); read on the queue.
  uint64_t sessionsCreated();

 private:
  void schedule(std::vector<uint8_t> accessUnit, bool isKeyframe, uint32_t timestampMs, bool show);
  void decodeOnQueue(const std::vector<uint8_t>& bytes, bool isKeyframe, uint32_t timestampMs,
                     bool show);
  void createSession();
  void dropSession();
  void deliver(const TagBufferInfo& info, const uint8_t* const planes[3], uint32_t timestampMs);
  void reportError(int32_t status);

  std::mutex callbackMu_;
  DecodedPlanesHandler onDecoded_;        // guarded by callbackMu_
  std::function<void(int32_t)> onError_;  // guarded by callbackMu_

  // Queue-only state.
  ISVCDecoder* session_ = nullptr;
  bool hasFormat_ = false;
  std::vector<uint8_t> lastSPS_;
  std::vector<uint8_t> lastPPS_;
  uint64_t sessionsCreated_ = 0;
  // Declared last: destroyed (and joined) first.
  concurrency::TimerQueue queue_;
};

}  // namespace kandro::media
