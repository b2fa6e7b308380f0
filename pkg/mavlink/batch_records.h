// The packet records of a batch (frame type 60): each packet's length as an
// unsigned LEB128 number (7 bits a byte, least significant group first, top
// bit set while more bytes follow, at most 5 bytes), then its bytes. Records
// follow each other without a separator.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kandro::mavlink {

inline constexpr size_t kMaxLengthPrefix = 5;

// Appends one record (length prefix and bytes) to `out`.
void appendBatchRecord(std::vector<uint8_t>& out, std::span<const uint8_t> packet);

// The packets of a run of records, as views into `records`. A malformed or
// cut record ends the split: the packets before it are kept.
std::vector<std::span<const uint8_t>> splitBatchRaw(std::span<const uint8_t> records);

}  // namespace kandro::mavlink
