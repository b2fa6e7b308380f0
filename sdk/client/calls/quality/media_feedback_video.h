// The video half of the receiving side's feedback statistics: how many
// fragments of the peer's video frames arrived and how many should have.
// Frames are tracked in a ring of 32 by sequence number; a frame is counted
// ("closed") when its last fragment completes it, or at the first settling
// 250 ms or more after its first fragment, or when a newer frame needs its
// slot. A frame that never arrived counts the running average fragment count
// as expected, its fraction carried to the next missing frame. A jump of
// more than 32 frames restarts tracking without counting the frames skipped.
//
// Thread safety: none; the feedback statistics guard it with their lock.
// Constant work per fragment, no allocation.
#pragma once

#include <array>
#include <cstdint>

#include "internal/concurrency/clock.h"

namespace kandro::client {

class FeedbackVideo {
 public:
  // One fragment of frame `seq`; `ext` is the frame header's extension byte
  // (bit 1 on the last fragment, bits 2-7 the fragment's index).
  void noteFragment(uint32_t seq, uint8_t ext, concurrency::TimePoint now);
  // Counts every frame up to the newest one whose first fragment came 250 ms
  // or more ago.
  void settle(concurrency::TimePoint now);

  // Fragments received and expected of the frames closed since the last
  // `startInterval`.
  uint32_t packets() const { return packets_; }
  uint32_t expected() const { return expected_; }
  void startInterval() { packets_ = expected_ = 0; }

 private:
  struct Frame {
    uint32_t seq = 0;
    concurrency::TimePoint firstAt{};
    uint8_t got = 0;   // fragments received
    uint8_t size = 0;  // fragment count, 0 while unknown
    bool used = false;
    bool closed = false;
  };
  static constexpr uint32_t kRing = 32;

  void sweep(int64_t upTo);
  void close(Frame& f, uint32_t n);

  std::array<Frame, kRing> frames_{};
  uint32_t packets_ = 0;
  uint32_t expected_ = 0;
  uint32_t max_ = 0;       // highest frame number seen
  int64_t closedTo_ = -1;  // every frame up to this one is counted
  bool seen_ = false;      // tracking has started
  double perFrame_ = 0;    // moving average fragment count of complete frames
  double carry_ = 0;       // fraction left when missing frames are counted
};

}  // namespace kandro::client
