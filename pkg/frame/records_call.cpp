#include "pkg/frame/records_call.h"

#include "pkg/frame/json_record_impl.h"

namespace kandro::frame {

KANDRO_FRAME_JSON_RECORD(CallServerEndpoints);
KANDRO_FRAME_JSON_RECORD(CallStatusQuery);
KANDRO_FRAME_JSON_RECORD(CallStatus);
KANDRO_FRAME_JSON_RECORD(CallKeyframeRequest);
KANDRO_FRAME_JSON_RECORD(CallOpenStreamBody);
KANDRO_FRAME_JSON_RECORD(CallInviteBody);
KANDRO_FRAME_JSON_RECORD(CallJoinMediaBody);
KANDRO_FRAME_JSON_RECORD(CallRedirectBody);
KANDRO_FRAME_JSON_RECORD(CallCancelBody);

std::array<uint8_t, MediaHeader::kSize> MediaHeader::encode() const {
  return {static_cast<uint8_t>(Seq >> 24), static_cast<uint8_t>(Seq >> 16),
          static_cast<uint8_t>(Seq >> 8),  static_cast<uint8_t>(Seq),
          static_cast<uint8_t>(PTS >> 24), static_cast<uint8_t>(PTS >> 16),
          static_cast<uint8_t>(PTS >> 8),  static_cast<uint8_t>(PTS)};
}

std::optional<MediaHeader> MediaHeader::decode(std::span<const uint8_t> b) {
  if (b.size() < kSize) return std::nullopt;
  auto be32 = [&](size_t i) {
    return (uint32_t{b[i]} << 24) | (uint32_t{b[i + 1]} << 16) | (uint32_t{b[i + 2]} << 8) |
           uint32_t{b[i + 3]};
  };
  return MediaHeader{be32(0), be32(4)};
}

}  // namespace kandro::frame
