// Decoding a whole Ogg Opus voice file to 16-bit mono samples at a chosen
// rate: the voice cache decodes at 48 kHz for playback, speech recognition at
// 16 kHz.
//
// Thread safety: a pure function, safe from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace kandro::media {

// Decodes the Ogg Opus stream in `bytes` at `rate` Hz (8000, 12000, 16000,
// 24000 or 48000), one channel. The pre-skip is dropped and the end granule
// cuts the last packet (a file whose end granule does not pass the pre-skip is
// decoded to its last packet). `onPacket` receives each packet's kept samples,
// in order; packets the decoder refuses are skipped. False when `bytes` are
// not Ogg Opus or no decoder can be made at `rate`.
bool decodeOggOpus(std::span<const uint8_t> bytes, int rate,
                   const std::function<void(std::span<const int16_t>)>& onPacket);

}  // namespace kandro::media
