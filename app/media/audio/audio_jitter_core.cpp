#include "app/media/audio/audio_jitter_core.h"

#include <cmath>

namespace kandro::media {

int64_t PlayoutPacer::fire(double nowMs) {
  if (!startedAtMs_) {
    startedAtMs_ = nowMs;
    return 0;
  }
  int64_t due = static_cast<int64_t>(std::floor((nowMs - *startedAtMs_) / kTurnMs)) - turnsTaken_;
  if (due <= 0) return 0;
  if (due > kMaxTurnsPerFire) {
    turnsTaken_ += due - kMaxTurnsPerFire;
    due = kMaxTurnsPerFire;
  }
  turnsTaken_ += due;
  return due;
}

std::optional<PcmFrame> AudioJitterCore::decode(std::optional<std::span<const uint8_t>> packet) {
  if (!decoder_) return std::nullopt;
  return decoder_->decode(packet, kFrameSamples);
}

std::optional<PcmFrame> AudioJitterCore::decodeTurn(const AudioPlayoutQueue::PullResult& r) {
  using Kind = AudioPlayoutQueue::Action::Kind;
  // The skipped packet still runs through the decoder so that its state sees
  // every packet; its audio is thrown away.
  if (r.skippedPacket) (void)decode(std::span<const uint8_t>(*r.skippedPacket));
  switch (r.action.kind) {
    case Kind::play: {
      auto pcm = decode(std::span<const uint8_t>(r.action.packet));
      if (!pcm) pcm = decode(std::nullopt);
      return pcm;
    }
    case Kind::recover: {
      if (decoder_) {
        if (auto pcm = decoder_->decodeFEC(r.action.packet, kFrameSamples)) {
          ++queue_.counters.recovered;
          return pcm;
        }
      }
      return decode(std::nullopt);
    }
    case Kind::conceal: {
      if (!decoder_ || decoder_->handle() == nullptr) return std::nullopt;
      PcmFrame out(kFrameSamples, 0);
      const int n = opus_decode(decoder_->handle(), nullptr, 0, out.data(), kFrameSamples, 0);
      if (n <= 0) return std::nullopt;
      if (n < kFrameSamples) out.resize(static_cast<size_t>(n));
      return out;
    }
    case Kind::silence:
      return std::nullopt;
  }
  return std::nullopt;
}

void AudioJitterCore::fire(double nowMs) {
  for (int64_t turns = pacer_.fire(nowMs); turns > 0; --turns) {
    const AudioPlayoutQueue::PullResult r = queue_.pull();
    if (auto pcm = decodeTurn(r); pcm && onPCM_) onPCM_(std::move(*pcm));
  }
}

}  // namespace kandro::media
