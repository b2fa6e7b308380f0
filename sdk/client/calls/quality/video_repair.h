// VideoRepair: loss repair of one received video stream at a time. Every
// received fragment passes through it; complete frames are held until every
// earlier frame is there and then released strictly in sequence order. A frame
// still missing is asked for again, once, with a NACK entry (what the
// reassembler says the frame lacks) that the owner sends to the peer as media
// feedback of kind "nack". A gap that is not repaired within the hold time is
// given up and the frames after it go on; the hold is 150 ms until a repair
// round trip has been measured, then 1.5 round trips within 60 to 250 ms. More
// than 12 frames outstanding end a hold at once; a complete keyframe beyond a
// gap ends it too. NACK messages go out at most every 60 ms with at most 16
// entries; the newest frame, still arriving, is never asked for.
//
// Before the peer's first feedback report, or when the service has no media
// feedback, complete frames go straight on (RepairPath::Direct); while the
// link counts as congested they go straight on and each fragment counts as a
// bypass (RepairPath::Congested).
//
// The owner runs one one-shot timer for it: `arm` asks for `timeout` after a
// delay (re-arm, never a second timer); after `take` the owner stops the
// timer, and a `timeout` that still comes finds nothing to do.
//
// Thread safety: every member may be called from any thread; one mutex (the
// repair lock) covers each call. The `deliver` and `arm` hooks run with the
// repair lock held (except `deliver` on the Direct and Congested paths), so
// frames reach receive admission, the call encryption and the app's video
// callback one at a time and in order. Lock order: repair lock, then the
// admission lock, then the call encryption's record lock. The app's video
// callback therefore runs under the repair lock: it must stay short and must
// not call back into anything that takes the repair lock. The `missing` hook
// takes the reassembler's lock under the repair lock. The NACK entries are
// returned so that the owner sends them after the lock is released.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/concurrency/clock.h"
#include "pkg/frame/media_feedback.h"
#include "pkg/frame/records_call.h"

namespace kandro::client {

struct HeldVideoFrame {
  frame::MediaHeader h;
  bool keyframe = false;
  std::vector<uint8_t> payload;  // the complete frame as reassembled
};

// Loss milestones of one call, as offsets from its first repair or bypass.
struct RepairLosses {
  std::optional<concurrency::TimePoint> startedAt;
  uint32_t unrepaired = 0;  // frames given up
  concurrency::Duration firstUnrepaired{};
  concurrency::Duration tenthUnrepaired{};
  uint32_t bypassed = 0;  // fragments that went past repair under congestion
  concurrency::Duration firstBypass{};
  bool operator==(const RepairLosses&) const = default;
};

struct RepairCounts {
  uint32_t nacks = 0;     // NACK messages built
  uint32_t repaired = 0;  // NACKed frames that arrived complete
  int64_t heldMs = 0;     // total time holds ran, whole milliseconds
  bool operator==(const RepairCounts&) const = default;
};

enum class RepairPath { Repair, Direct, Congested };

// Repair runs only once the service announced media feedback and the peer has
// sent a report in this call, and not while the last report said congested.
RepairPath repairPathFor(bool serverFeedback, uint32_t feedbackReportsGot, bool congested);

// The media feedback that carries NACK entries.
frame::MediaFeedback nackFeedback(std::vector<frame::MediaNackFrame> frames);

class VideoRepair {
 public:
  static constexpr concurrency::Duration kNackSpacing = std::chrono::milliseconds(60);
  static constexpr size_t kNackEntries = 16;
  static constexpr concurrency::Duration kFirstHold = std::chrono::milliseconds(150);
  static constexpr concurrency::Duration kMinHold = std::chrono::milliseconds(60);
  static constexpr concurrency::Duration kMaxHold = std::chrono::milliseconds(250);
  static constexpr uint32_t kMaxOutstanding = 12;
  static constexpr concurrency::Duration kMinTimerDelay = std::chrono::milliseconds(1);

  struct Hooks {
    // What the reassembler still lacks of frame `seq` of `stream` (Missing,
    // From, Whole); Seq is filled in by the repair.
    std::function<frame::MediaNackFrame(uint32_t stream, uint32_t seq)> missing;
    // Hands one frame on to admission and the app.
    std::function<void(uint32_t stream, HeldVideoFrame frame)> deliver;
    // Asks for `timeout` after `delay` (at least 1 ms), replacing any earlier
    // request.
    std::function<void(concurrency::Duration delay)> arm;
  };

  // NACK entries to send for `stream`; none when `frames` is empty.
  struct Nack {
    uint32_t stream = 0;
    std::vector<frame::MediaNackFrame> frames;
  };

  explicit VideoRepair(Hooks hooks);

  // One received fragment of frame `seq`, with the complete frame when this
  // fragment completed it.
  Nack fragment(RepairPath path, uint32_t stream, uint32_t seq, uint32_t pts, bool keyframe,
                std::optional<std::vector<uint8_t>> frame, concurrency::TimePoint now);
  // The timer came: gives up what is due and sends a NACK held back.
  Nack timeout(concurrency::TimePoint now);

  RepairLosses losses() const;
  RepairCounts counts() const;
  // The smoothed time from a NACK to the repaired frame; 0 until measured.
  concurrency::Duration roundTrip() const;
  // How long a hold waits for a missing frame, given the round trip.
  static concurrency::Duration holdFor(concurrency::Duration roundTrip);
  // The counts of the call that ends; then everything starts from zero.
  RepairCounts take();

 private:
  struct State {
    uint32_t stream = 0;
    bool started = false;
    uint32_t next = 0;
    uint32_t newest = 0;
    std::map<uint32_t, HeldVideoFrame> held;
    std::map<uint32_t, concurrency::TimePoint> asked;
    std::optional<concurrency::TimePoint> holdFrom;
    std::optional<concurrency::TimePoint> holdUntil;
    std::optional<concurrency::TimePoint> lastNack;
    std::optional<concurrency::TimePoint> askAt;
    concurrency::Duration roundTrip{};
    uint32_t nacks = 0;
    uint32_t repaired = 0;
    concurrency::Duration heldFor{};
    RepairLosses lost;
  };

  void noteBypass(concurrency::TimePoint now);
  void restart(uint32_t stream, uint32_t seq, concurrency::TimePoint now);
  void settle(concurrency::TimePoint now, std::vector<HeldVideoFrame>& out);
  std::vector<frame::MediaNackFrame> request(concurrency::TimePoint now);
  void endHold(concurrency::TimePoint now);
  void noteUnrepaired(concurrency::TimePoint now, uint64_t frames);
  void releaseBelow(uint32_t end, std::vector<HeldVideoFrame>& out);
  void arm(concurrency::TimePoint now);
  void handOver(uint32_t stream, std::vector<HeldVideoFrame>& frames);
  RepairCounts countsLocked() const;

  const Hooks hooks_;
  mutable std::mutex mu_;
  State s_;  // guarded by mu_
};

}  // namespace kandro::client
