// One outgoing call media frame (type 74 audio unit, type 75 video
// fragment): its payload is the 8-byte media header (Seq and PTS,
// big-endian) followed by the body; the flag 0x20 marks a sealed body.
#pragma once

#include <cstdint>
#include <span>

#include "pkg/frame/frame.h"

namespace kandro::client {

inline constexpr uint8_t kSealedMediaFlag = 0x20;

frame::FramePtr makeMediaFrame(frame::FrameType type, uint32_t wire, uint32_t seq, uint32_t pts,
                               bool sealed, uint8_t ext, std::span<const uint8_t> body);

}  // namespace kandro::client
