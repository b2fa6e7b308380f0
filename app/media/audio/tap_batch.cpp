#include "app/media/audio/tap_batch.h"

#include <cmath>
#include <utility>

namespace kandro::media {

TapBatch::TapBatch(double frameSeconds, Hand hand)
    : frameSeconds_(frameSeconds), hand_(std::move(hand)) {}

size_t TapBatch::framesFor(const AudioFormat& format) const {
  if (!(format.sampleRate > 0) || !std::isfinite(format.sampleRate)) return 1;
  const double frames = std::ceil(format.sampleRate * frameSeconds_ - 1e-9);
  return frames < 1 ? 1 : static_cast<size_t>(frames);
}

bool TapBatch::add(const AudioBufferView& view) {
  std::lock_guard<std::mutex> g(mu_);
  if (view.format.channels <= 0) {
    handLocked();
    return false;
  }
  if (view.data == nullptr) {
    handLocked();
    AudioBuffer empty;
    empty.format = view.format;
    empty.hasData = false;
    hand_(std::move(empty));
    return true;
  }
  if (!pending_.samples.empty() && !(pending_.format == view.format)) handLocked();
  const auto channels = static_cast<size_t>(view.format.channels);
  if (pending_.samples.empty()) {
    pending_.format = view.format;
    pending_.hasData = true;
    pending_.samples.reserve(framesFor(view.format) * channels);
  }
  pending_.samples.insert(pending_.samples.end(), view.data, view.data + view.frames * channels);
  if (pending_.frames() >= framesFor(pending_.format)) handLocked();
  return true;
}

void TapBatch::flush() {
  std::lock_guard<std::mutex> g(mu_);
  handLocked();
}

void TapBatch::clear() {
  std::lock_guard<std::mutex> g(mu_);
  pending_.samples.clear();
}

void TapBatch::handLocked() {
  if (pending_.samples.empty()) return;
  AudioBuffer out = std::move(pending_);
  pending_ = AudioBuffer{};
  if (hand_) hand_(std::move(out));
}

}  // namespace kandro::media
