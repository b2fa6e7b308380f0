#include "app/media/audio/wav_file.h"

namespace kandro::media {

namespace {

void putLE(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

uint32_t getLE(std::string_view in, std::size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  }
  return v;
}

}  // namespace

std::string wavHeader(const WavFormat& format, uint32_t dataBytes) {
  std::string out;
  out.reserve(kWavHeaderBytes);
  out.append("RIFF");
  putLE(out, 36 + dataBytes, 4);
  out.append("WAVEfmt ");
  putLE(out, 16, 4);
  putLE(out, format.encoding, 2);
  putLE(out, format.channels, 2);
  putLE(out, format.rate, 4);
  putLE(out, format.rate * format.blockBytes(), 4);
  putLE(out, format.blockBytes(), 2);
  putLE(out, format.bitsPerSample, 2);
  out.append("data");
  putLE(out, dataBytes, 4);
  return out;
}

std::optional<std::size_t> wavDataBytes(std::string_view file, const WavFormat& format) {
  if (file.size() < kWavHeaderBytes || file.substr(0, 4) != "RIFF" ||
      file.substr(8, 8) != "WAVEfmt " || getLE(file, 20, 2) != format.encoding ||
      getLE(file, 22, 2) != format.channels || getLE(file, 24, 4) != format.rate ||
      getLE(file, 34, 2) != format.bitsPerSample || file.substr(36, 4) != "data") {
    return std::nullopt;
  }
  const uint32_t dataBytes = getLE(file, 40, 4);
  if (format.blockBytes() == 0 || dataBytes % format.blockBytes() != 0 ||
      dataBytes > file.size() - kWavHeaderBytes) {
    return std::nullopt;
  }
  return dataBytes;
}

}  // namespace kandro::media
