#include "app/calls/pending_pcm.h"

#include <algorithm>

namespace kandro::calls {

void PendingPCMFrames::push(PCMFrame frame) {
  frames_.push_back(std::move(frame));
  while (frames_.size() > kMaxFrames) frames_.pop_front();
}

std::vector<PCMFrame> PendingPCMFrames::take() {
  std::vector<PCMFrame> out(std::make_move_iterator(frames_.begin()),
                            std::make_move_iterator(frames_.end()));
  frames_.clear();
  return out;
}

void pcmToFloat(std::span<const int16_t> in, std::span<float> out) {
  constexpr float kScale = 1.0f / 32768.0f;
  const std::size_t n = std::min(in.size(), out.size());
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = std::clamp(static_cast<float>(in[i]) * kScale, -1.0f, 1.0f);
  }
}

}  // namespace kandro::calls
