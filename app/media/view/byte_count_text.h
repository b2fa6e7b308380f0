// Byte counts and speeds as file bubbles show them: decimal units (1 KB is
// 1,000 bytes) from kilobytes to gigabytes only, so that 512 bytes read
// "1 KB" and no size is given in plain bytes or terabytes.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace kandro::media {

// Kilobytes without decimals, megabytes with one and gigabytes with two,
// trailing zeros dropped ("1 KB", "1.5 MB", "2 GB"); a count above zero
// never shows as 0 KB. Zero and negative counts give "0 KB".
QString byteCountText(std::int64_t bytes);

// A speed in bytes per second as the whole byte count shown for it; nothing
// for a speed that is not a finite number, not above zero or too large for
// a signed 64-bit count (such a speed is not shown).
std::optional<std::int64_t> shownSpeed(double bytesPerSecond);

// "1.5 MB/s", or "" when `shownSpeed` gives nothing.
QString speedText(double bytesPerSecond);

}  // namespace kandro::media
