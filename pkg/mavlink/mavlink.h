// Reading the start of a MAVLink (micro air vehicle link) packet, versions 1
// and 2: enough to tell a packet from noise, its version and its message id.
// Checksums, signatures, sequence and flag bytes are neither read nor checked.
//
// Thread safety: pure functions on values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kandro::mavlink {

// A frame priority (the frame's Flags byte as it is sent): 1 and 2 high, 4
// normal, 8 and 16 low.
using Priority = uint8_t;

inline constexpr uint8_t kMagicV1 = 0xFE;
inline constexpr uint8_t kMagicV2 = 0xFD;
// The shortest packets whose header fields can be read.
inline constexpr size_t kMinHeaderV1 = 6;
inline constexpr size_t kMinHeaderV2 = 10;

struct MAVHeader {
  uint32_t MessageID = 0;  // 8 bits in version 1, 24 bits in version 2
  uint8_t SystemID = 0;
  uint8_t ComponentID = 0;
  uint8_t PayloadLength = 0;
  bool operator==(const MAVHeader&) const = default;
};

// The header fields, or nothing when the bytes do not start with a version 1
// or 2 marker or are too short for that version's header.
std::optional<MAVHeader> ParseMAVHeader(std::span<const uint8_t> packet);

// True when the packet starts with the version 2 marker.
inline bool isV2(std::span<const uint8_t> packet) {
  return !packet.empty() && packet[0] == kMagicV2;
}

}  // namespace kandro::mavlink
