// Canonical WAV files (one 16-byte "fmt " chunk, then "data"): the header for
// samples about to be written, and the sample bytes of a file that must be of
// one exact format. Both decoded-audio caches of the app use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kandro::media {

struct WavFormat {
  uint16_t encoding;  // 1: integer PCM, 3: IEEE float
  uint16_t channels;
  uint32_t rate;
  uint16_t bitsPerSample;

  uint32_t blockBytes() const { return uint32_t{channels} * bitsPerSample / 8; }
};

inline constexpr std::size_t kWavHeaderBytes = 44;

// The header of a file of FORMAT whose samples take DATA_BYTES.
std::string wavHeader(const WavFormat& format, uint32_t dataBytes);

// Where the samples of FILE lie (they start at kWavHeaderBytes): their length
// in bytes, a whole number of sample frames. None when FILE is not a
// canonical WAV file of exactly FORMAT or claims more samples than it holds.
std::optional<std::size_t> wavDataBytes(std::string_view file, const WavFormat& format);

// A whole file of FORMAT holding SAMPLES (of the sample type FORMAT names).
template <typename Sample>
std::string wavFile(const WavFormat& format, const std::vector<Sample>& samples) {
  const auto dataBytes = static_cast<uint32_t>(samples.size() * sizeof(Sample));
  std::string out = wavHeader(format, dataBytes);
  out.append(reinterpret_cast<const char*>(samples.data()), dataBytes);
  return out;
}

// The samples of FILE, a canonical WAV file of exactly FORMAT; none otherwise.
template <typename Sample>
std::optional<std::vector<Sample>> wavSamples(std::string_view file, const WavFormat& format) {
  const auto dataBytes = wavDataBytes(file, format);
  if (!dataBytes || *dataBytes % sizeof(Sample) != 0) return std::nullopt;
  std::vector<Sample> samples(*dataBytes / sizeof(Sample));
  std::memcpy(samples.data(), file.data() + kWavHeaderBytes, *dataBytes);
  return samples;
}

}  // namespace kandro::media
