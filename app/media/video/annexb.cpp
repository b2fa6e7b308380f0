#include "app/media/video/annexb.h"

namespace kandro::media {

uint8_t nalType(std::span<const uint8_t> unit) {
  return unit.empty() ? 0 : static_cast<uint8_t>(unit[0] & 0x1f);
}

std::vector<std::span<const uint8_t>> splitAnnexB(std::span<const uint8_t> bytes) {
  std::vector<size_t> starts;
  size_t i = 0;
  while (i + 2 < bytes.size()) {
    if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
      starts.push_back(i + 3);
      i += 3;
    } else {
      ++i;
    }
  }
  std::vector<std::span<const uint8_t>> units;
  units.reserve(starts.size());
  for (size_t k = 0; k < starts.size(); ++k) {
    const size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : bytes.size();
    if (end > starts[k]) units.push_back(bytes.subspan(starts[k], end - starts[k]));
  }
  return units;
}

void appendNal(std::vector<uint8_t>& out, std::span<const uint8_t> unit) {
  static constexpr uint8_t kStartCode[] = {0, 0, 0, 1};
  out.insert(out.end(), std::begin(kStartCode), std::end(kStartCode));
  out.insert(out.end(), unit.begin(), unit.end());
}

}  // namespace kandro::media
