// The reorder and playout buffer of received call audio.
//
// Packets (one 20 ms Opus frame per sequence number) are pushed with their
// arrival time; once per 20 ms turn the owner pulls what to play next: a
// packet, a frame rebuilt from the following packet's redundancy, a concealed
// frame, or nothing. The queue keeps an adaptive depth of packets in hand that
// follows the arrival jitter, drops packets that come too late, trims itself
// when it grows far past its depth and skips single packets to catch up.
//
// A plain value with no clock, thread or decoder. Not thread-safe: its owner
// (the jitter buffer) uses it from one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace kandro::media {

class AudioPlayoutQueue {
 public:
  using Packet = std::vector<uint8_t>;

  struct Counters {
    int64_t played = 0;
    int64_t concealed = 0;
    int64_t recovered = 0;
    int64_t late = 0;
    int64_t skipped = 0;
    int64_t overflowed = 0;
    int64_t targetPeakMs = 0;
    int64_t targetSumMs = 0;
    friend bool operator==(const Counters&, const Counters&) = default;
  };

  struct Action {
    enum class Kind { play, recover, conceal, silence };
    Kind kind = Kind::silence;
    Packet packet;  // play: the due packet; recover: the one after the gap
    friend bool operator==(const Action&, const Action&) = default;
  };

  struct PullResult {
    // Present only on a catch-up skip: decode it and throw the audio away.
    std::optional<Packet> skippedPacket;
    Action action;
  };

  static constexpr int64_t kFrameMs = 20;
  static constexpr size_t kTransitCapacity = 250;
  static constexpr int64_t kPushesPerRetarget = 10;
  static constexpr int64_t kJitterMarginFrames = 2;
  static constexpr int64_t kMinTarget = 3;
  static constexpr int64_t kMaxTarget = 20;
  static constexpr int64_t kOverflowMargin = 25;
  static constexpr uint32_t kGapReorderWindow = 6;
  static constexpr int64_t kConcealingEmptyPulls = 3;
  static constexpr int64_t kRearmEmptyPulls = 11;

  void push(uint32_t seq, Packet packet, double arrivalMs);
  PullResult pull();

  Counters counters;

  int64_t target() const { return target_; }
  std::optional<uint32_t> next() const { return next_; }
  bool started() const { return started_; }
  size_t stored() const { return frames_.size(); }

 private:
  void recordTransit(uint32_t seq, double arrivalMs);

  std::map<uint32_t, Packet> frames_;
  std::optional<uint32_t> next_;
  bool started_ = false;
  int64_t emptyPulls_ = 0;
  bool waitedForGap_ = false;
  int64_t pullsSinceSkip_ = 0;
  std::vector<double> transit_;
  size_t transitAt_ = 0;
  int64_t pushesSinceRetarget_ = 0;
  int64_t target_ = kMinTarget;
};

}  // namespace kandro::media
