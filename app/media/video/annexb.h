// Annex-B access units: NAL units behind 00 00 01 or 00 00 00 01 start codes.
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kandro::media {

inline constexpr uint8_t kNalSlice = 1;
inline constexpr uint8_t kNalIdrSlice = 5;
inline constexpr uint8_t kNalSEI = 6;
inline constexpr uint8_t kNalSPS = 7;
inline constexpr uint8_t kNalPPS = 8;

// The low five bits of the unit's first byte; 0 for an empty unit.
uint8_t nalType(std::span<const uint8_t> unit);

// Splits at every 00 00 01. A unit runs from behind its start code up to the
// next 00 00 01, so the leading zero of a four-byte start code stays at the
// end of the unit before it; empty units are left out. The spans point into
// `bytes`.
std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> bytes);

// Appends 00 00 00 01 and `unit`.
void appendNal(std::vector<uint8_t>& out, std::span<const uint8_t> unit);

}  // namespace kandro::media
