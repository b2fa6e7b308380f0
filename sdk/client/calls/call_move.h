// CallMove: decides when a call's media moves to a new QUIC connection. The
// media feedback hands in one window at a time (incoming audio from the own
// receive statistics, outgoing audio from the peer's reports); when one
// direction stays late for 6 s, the only call leg is at least 10 s old and its
// own connection rides gRPC or WebSocket, one move starts (at most three per
// call, at least 10 s apart, never after the media moved).
//
// Thread safety: every field is atomic; noteCallDelay may run on the receive
// path and the feedback handler at once, and a compare-and-swap lets only one
// of them start a move. Time comes from the injected clock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "internal/concurrency/clock.h"

namespace kandro::client {

// One call stream's leg.
struct CallLeg {
  uint32_t stream = 0;
  std::string roomID;
  std::string callID;
  concurrency::TimePoint since;
};

struct CallMoveEnv {
  concurrency::Clock& clock;
  // The client's only call leg; none when there is not exactly one.
  std::function<std::optional<CallLeg>()> onlyLeg;
  // Whether the stream's media transport is a connected call connection
  // over gRPC or WebSocket.
  std::function<bool(uint32_t stream)> ridesTCP;
  // Starts the move as a background task; the task calls moveEnded() when it
  // ends, and moved() first when the media moved.
  std::function<void(const CallLeg&)> startMove;
};

class CallMove {
 public:
  static constexpr int32_t kSlowDelayOverMs = 1000;
  static constexpr int32_t kSlowForMs = 6000;
  static constexpr int32_t kMaxTries = 3;
  static constexpr int64_t kTrySpacingMs = 10000;
  static constexpr std::chrono::seconds kLeastCallAge{10};

  explicit CallMove(CallMoveEnv env) : env_(std::move(env)) {}

  // Counts one feedback window; true when it started a move.
  bool noteCallDelay(int32_t delayOverMs, bool incoming, int64_t intervalMs);
  void moveEnded() { moving_.store(false); }
  // The leg's age when its media moved (at least 1 ms).
  void moved(const CallLeg& leg);
  // All back to zero, when the call's stream is forgotten.
  void reset();

  int64_t movedAfterMs() const { return movedAfterMs_.load(); }
  int32_t tries() const { return tries_.load(); }
  bool moving() const { return moving_.load(); }

 private:
  int64_t nowMs() const { return env_.clock.unixNanos() / 1000000; }

  CallMoveEnv env_;
  std::atomic<int32_t> slowIn_{0};
  std::atomic<int32_t> slowOut_{0};
  std::atomic<bool> moving_{false};
  std::atomic<int32_t> tries_{0};
  std::atomic<int64_t> lastTryMs_{0};
  std::atomic<int64_t> movedAfterMs_{0};
};

}  // namespace kandro::client
