#include "pkg/mavlink/mavlink.h"

namespace kandro::mavlink {

std::optional<MAVHeader> ParseMAVHeader(std::span<const uint8_t> p) {
  if (p.size() < 2) return std::nullopt;
  if (p[0] == kMagicV2) {
    if (p.size() < kMinHeaderV2) return std::nullopt;
    return MAVHeader{
        .MessageID = uint32_t{p[7]} | uint32_t{p[8]} << 8 | uint32_t{p[9]} << 16,
        .SystemID = p[5],
        .ComponentID = p[6],
        .PayloadLength = p[1],
    };
  }
  if (p[0] == kMagicV1) {
    if (p.size() < kMinHeaderV1) return std::nullopt;
    return MAVHeader{
        .MessageID = p[5], .SystemID = p[3], .ComponentID = p[4], .PayloadLength = p[1]};
  }
  return std::nullopt;
}

}  // namespace kandro::mavlink
