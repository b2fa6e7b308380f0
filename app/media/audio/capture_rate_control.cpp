#include "app/media/audio/capture_rate_control.h"

#include <algorithm>

#include "app/media/audio/call_media_port.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::media {

bool CaptureRateControl::countFrame() {
  if (++framesSinceCheck_ < kPollFrames) return false;
  framesSinceCheck_ = 0;
  return true;
}

void CaptureRateControl::poll(CallMediaPort* port, const std::shared_ptr<OpusEncoder>& encoder,
                              int32_t targetBitrate) {
  int32_t loss = 0;
  if (port != nullptr) {
    const int64_t target = port->videoTarget();
    if (target >= 0) {
      const auto v = static_cast<uint64_t>(target);
      loss = static_cast<int32_t>((v >> 48) & 0xFF);
      const auto kbps = static_cast<int32_t>((v >> 56) & 0xFF);
      if (kbps != 0) {
        const int32_t ceiling = kbps * 1000;
        if (ceiling != ceiling_) {
          ceiling_ = ceiling;
          if (encoder && encoder->handle() != nullptr) {
            opus_encoder_ctl_int(encoder->handle(), OPUS_SET_BITRATE_REQUEST,
                                 std::min(targetBitrate, ceiling));
          }
        }
      }
    }
  }
  if (loss != lossPercent_) {
    lossPercent_ = loss;
    if (encoder && encoder->handle() != nullptr) {
      opus_encoder_ctl_int(encoder->handle(), OPUS_SET_INBAND_FEC_REQUEST, loss != 0 ? 1 : 0);
      opus_encoder_ctl_int(encoder->handle(), OPUS_SET_PACKET_LOSS_PERC_REQUEST, loss);
    }
  }
}

void CaptureRateControl::restart() {
  framesSinceCheck_ = 0;
  lossPercent_ = 0;
}

}  // namespace kandro::media
