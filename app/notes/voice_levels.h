// The 64 loudness levels of a voice note, as the voice bubble draws them and
// the message store keeps them: one byte per equal slice of the note in
// time, scaled so that the loudest slice is 255.
//
// Thread safety: a pure function; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kandro::notes {

inline constexpr size_t kVoiceLevelCount = 64;
using VoiceLevels = std::array<uint8_t, kVoiceLevelCount>;

// `values` are per-frame or per-packet loudness values in 0...1, in time
// order. 64 zero bytes for an empty list; a list shorter than 64 still gives
// every slice at least one value.
VoiceLevels voiceLevels(std::span<const float> values);

}  // namespace kandro::notes
