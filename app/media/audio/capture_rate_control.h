// CaptureRateControl: every 50 encoded frames the capture reads the call's
// media target and adapts the encoder to it: the audio bitrate ceiling the
// target names (never above the capture's own target bitrate), and in-band
// error correction with the expected loss.
//
// Thread safety: none; used on the capture engine's owner thread. Nothing
// here allocates.
#pragma once

#include <cstdint>
#include <memory>

namespace kandro::media {

class CallMediaPort;
class OpusEncoder;

class CaptureRateControl {
 public:
  static constexpr int64_t kPollFrames = 50;

  // Counts one frame; true on every 50th, when the target is to be read.
  bool countFrame();
  // Reads the target of `port` (none: no loss and no ceiling) and applies
  // what changed to the capture's `encoder` as it is at each change (either
  // may be null), capped at `targetBitrate`.
  void poll(CallMediaPort* port, const std::shared_ptr<OpusEncoder>& encoder,
            int32_t targetBitrate);
  // A new capture counts its frames afresh and expects no loss.
  void restart();
  // The capture's own target changed: the next ceiling is applied again.
  void forgetCeiling() { ceiling_ = 0; }

 private:
  int64_t framesSinceCheck_ = 0;
  int32_t lossPercent_ = 0;
  int32_t ceiling_ = 0;
};

}  // namespace kandro::media
