#include "app/media/audio/ogg_opus_decode.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "app/media/audio/ogg_opus_writer.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::media {

namespace {
constexpr int kOggRate = 48000;  // granules and pre-skip count at 48 kHz
constexpr int kMaxPacketMs = 120;
}  // namespace

bool decodeOggOpus(std::span<const uint8_t> bytes, int rate,
                   const std::function<void(std::span<const int16_t>)>& onPacket) {
  const auto contents = OggOpusWriter::readPackets(bytes);
  if (!contents) return false;
  auto decoder = OpusDecoder::create(rate, 1);
  if (!decoder) return false;
  const int64_t preSkip = int64_t{contents->preSkip} * rate / kOggRate;
  int64_t toKeep = contents->lastGranule > contents->preSkip
                       ? (contents->lastGranule - contents->preSkip) * rate / kOggRate
                       : INT64_MAX;
  int64_t toSkip = preSkip;
  const int maxSamples = rate * kMaxPacketMs / 1000;
  std::vector<opus_int16> pcm(static_cast<size_t>(maxSamples));
  for (const Bytes& packet : contents->packets) {
    if (toKeep <= 0) break;
    // Straight to libopus: the call decoder's minimum packet size is for
    // network input, while a note's silent frames may be a few bytes long.
    const int n = opus_decode(decoder->handle(), packet.data(),
                              static_cast<opus_int32>(packet.size()), pcm.data(), maxSamples, 0);
    if (n <= 0) continue;
    const auto count = static_cast<int64_t>(n);
    const int64_t skipped = std::min(count, toSkip);
    toSkip -= skipped;
    const int64_t kept = std::min(count - skipped, toKeep);
    toKeep -= kept;
    if (kept <= 0) continue;
    onPacket(std::span<const int16_t>(pcm.data() + skipped, static_cast<size_t>(kept)));
  }
  return true;
}

}  // namespace kandro::media
