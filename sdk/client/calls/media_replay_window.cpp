#include "sdk/client/calls/media_replay_window.h"

namespace kandro::client {

namespace {

// Sequences up to this far ahead of the highest count as ahead; further ones
// are taken to lie behind it.
constexpr uint32_t kHalfRange = uint32_t{1} << 31;

}  // namespace

bool MediaReplayWindow::isSet(uint32_t below) const {
  return (bits_[below / 64] >> (below % 64) & 1) != 0;
}

void MediaReplayWindow::shift(uint32_t by) {
  if (by >= kWidth) {
    bits_.fill(0);
    return;
  }
  const uint32_t words = by / 64;
  const uint32_t rest = by % 64;
  for (uint32_t i = kWords; i-- > 0;) {
    uint64_t word = 0;
    if (i >= words) {
      word = bits_[i - words] << rest;
      if (rest != 0 && i > words) word |= bits_[i - words - 1] >> (64 - rest);
    }
    bits_[i] = word;
  }
}

bool MediaReplayWindow::accepts(uint32_t seq) const {
  if (!started_) return true;
  const uint32_t ahead = seq - highest_;
  if (ahead != 0 && ahead < kHalfRange) return true;
  const uint32_t below = highest_ - seq;
  return below < kWidth && !isSet(below);
}

void MediaReplayWindow::mark(uint32_t seq) {
  if (!started_) {
    started_ = true;
    highest_ = seq;
    bits_.fill(0);
    bits_[0] = 1;
    return;
  }
  const uint32_t ahead = seq - highest_;
  if (ahead != 0 && ahead < kHalfRange) {
    shift(ahead);
    highest_ = seq;
    bits_[0] |= 1;
    return;
  }
  const uint32_t below = highest_ - seq;
  if (below < kWidth) bits_[below / 64] |= uint64_t{1} << (below % 64);
}

}  // namespace kandro::client
