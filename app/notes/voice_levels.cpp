#include "app/notes/voice_levels.h"

#include <algorithm>

namespace kandro::notes {

VoiceLevels voiceLevels(std::span<const float> values) {
  VoiceLevels out{};
  const size_t n = values.size();
  if (n == 0) return out;
  std::array<double, kVoiceLevelCount> slices{};
  double largest = 0;
  for (size_t i = 0; i < kVoiceLevelCount; ++i) {
    const size_t start = i * n / kVoiceLevelCount;
    const size_t end = std::min(std::max(start + 1, (i + 1) * n / kVoiceLevelCount), n);
    double sum = 0;
    for (size_t k = start; k < end; ++k) sum += values[k];
    slices[i] = end > start ? sum / static_cast<double>(end - start) : 0;
    largest = std::max(largest, slices[i]);
  }
  // The floor keeps an all-silent note at zero instead of dividing by zero.
  const double peak = std::max(largest, 0.0001);
  for (size_t i = 0; i < kVoiceLevelCount; ++i) {
    out[i] = static_cast<uint8_t>(std::min(slices[i] / peak * 255.0, 255.0));
  }
  return out;
}

}  // namespace kandro::notes
