// MediaReplayWindow: the sequence numbers of one received media stream that
// were already opened, so that each unit reaches the app at most once.
//
// It keeps the highest sequence opened and a bitmap of the kWidth numbers
// ending at it (the anti-replay window of real-time media, as in RFC 3711
// section 3.3.2 and RFC 4303 section 3.4.3). A unit ahead of the highest is
// new; one inside the window is new unless its bit is set; one below the
// window is refused, as it can no longer be told from a replay. Sequences are
// compared in serial-number arithmetic (RFC 1982): a sender's counter that
// wraps from 2^32 - 1 to 0 goes on moving forward, and anything up to 2^31
// ahead counts as ahead.
//
// A unit is checked with `accepts` before it is opened and recorded with
// `mark` only once it authenticated, so that a forged unit cannot move the
// window or take a sequence from the real one.
//
// Thread safety: none; the owner's lock guards it.
#pragma once

#include <array>
#include <cstdint>

namespace kandro::client {

class MediaReplayWindow {
 public:
  // Units this far below the highest one opened can still arrive late and
  // play: 2.5 s of 20 ms audio packets, 4 s of video at 30 frames a second.
  static constexpr uint32_t kWidth = 128;

  // Whether a unit with this sequence is neither opened before nor too old.
  // Everything is accepted before the first mark.
  bool accepts(uint32_t seq) const;
  // Records an opened unit. A sequence below the window changes nothing.
  void mark(uint32_t seq);

 private:
  static constexpr uint32_t kWords = kWidth / 64;
  static_assert(kWidth % 64 == 0);

  // Whether the sequence `below` under the highest was opened (below < kWidth).
  bool isSet(uint32_t below) const;
  // Moves the window `by` sequences forward.
  void shift(uint32_t by);

  bool started_ = false;
  uint32_t highest_ = 0;
  // Bit i of the window (word i / 64, bit i % 64): sequence highest_ - i.
  std::array<uint64_t, kWords> bits_{};
};

}  // namespace kandro::client
