#include "pkg/mavlink/batch_records.h"

namespace kandro::mavlink {

void appendBatchRecord(std::vector<uint8_t>& out, std::span<const uint8_t> packet) {
  // Packets are far below 4 GiB; the length fits the 32 bits a prefix holds.
  auto n = static_cast<uint32_t>(packet.size());
  do {
    uint8_t b = n & 0x7F;
    n >>= 7;
    if (n != 0) b |= 0x80;
    out.push_back(b);
  } while (n != 0);
  out.insert(out.end(), packet.begin(), packet.end());
}

std::vector<std::span<const uint8_t>> splitBatchRaw(std::span<const uint8_t> b) {
  std::vector<std::span<const uint8_t>> out;
  size_t pos = 0;
  while (pos < b.size()) {
    // Up to five prefix bytes give up to 35 bits: kept in 64 so that an
    // oversized declaration fails the length check instead of wrapping.
    uint64_t len = 0;
    size_t used = 0;
    bool done = false;
    while (used < kMaxLengthPrefix && pos + used < b.size()) {
      const uint8_t byte = b[pos + used];
      len |= uint64_t{byte & 0x7Fu} << (7 * used);
      ++used;
      if ((byte & 0x80) == 0) {
        done = true;
        break;
      }
    }
    if (!done) break;  // cut short, or a fifth byte that still says "more"
    pos += used;
    if (len > b.size() - pos) break;
    out.push_back(b.subspan(pos, static_cast<size_t>(len)));
    pos += static_cast<size_t>(len);
  }
  return out;
}

}  // namespace kandro::mavlink
