// The reader of OggOpusWriter: a walk over the pages that gathers packets by
// their lacing values. It checks neither checksums nor serial or sequence
// numbers and treats all pages as one stream.
#include <cstring>

#include "app/media/audio/ogg_opus_writer.h"

namespace kandro::media {

namespace {

uint64_t readLE(std::span<const uint8_t> b, size_t at, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  return v;
}

}  // namespace

std::optional<OggOpusWriter::Contents> OggOpusWriter::readPackets(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxReadBytes) return std::nullopt;
  std::vector<Bytes> packets;
  Bytes current;
  int64_t lastGranule = 0;
  size_t p = 0;
  while (bytes.size() - p >= 27) {
    if (std::memcmp(bytes.data() + p, "OggS", 4) != 0) return std::nullopt;
    const size_t segments = bytes[p + 26];
    const size_t tableAt = p + 27;
    if (bytes.size() - tableAt < segments) return std::nullopt;
    const auto granule = static_cast<int64_t>(readLE(bytes, p + 6, 8));
    size_t at = tableAt + segments;
    for (size_t i = 0; i < segments; ++i) {
      const size_t len = bytes[tableAt + i];
      if (bytes.size() - at < len) return std::nullopt;
      current.insert(current.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                     bytes.begin() + static_cast<std::ptrdiff_t>(at + len));
      at += len;
      if (len != 255) {
        packets.push_back(std::move(current));
        current.clear();
      }
    }
    if (granule != -1) lastGranule = granule;
    p = at;
  }
  if (packets.size() < 2) return std::nullopt;
  const Bytes& head = packets[0];
  if (head.size() < 19 || std::memcmp(head.data(), "OpusHead", 8) != 0) return std::nullopt;
  Contents out;
  out.preSkip = static_cast<int>(readLE(head, 10, 2));
  out.lastGranule = lastGranule;
  out.packets.assign(std::make_move_iterator(packets.begin() + 2),
                     std::make_move_iterator(packets.end()));
  return out;
}

}  // namespace kandro::media
