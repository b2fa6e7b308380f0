// The send lanes that the priority field of a frame's flags chooses, the one
// place that says which priority values are urgent and which are bulk.
//
// Senders use the priorities 0, 1, 2, 4, 8 and 16: 1 and 2 are urgent
// (handshake answers, heartbeats, receipts), 8 and 16 are bulk (file chunks,
// batched telemetry), and every other value, 0 and 4 and combinations such as
// 3 included, is ordinary traffic.
#pragma once

#include <cstdint>

#include "pkg/frame/frame.h"

namespace kandro::frame {

enum class PriorityLane : uint8_t { High, Normal, Low };

// The lane of a priority value (only its low five bits count).
constexpr PriorityLane laneOf(uint8_t priority) {
  switch (priority & kPriorityMask) {
    case 1:
    case 2:
      return PriorityLane::High;
    case 8:
    case 16:
      return PriorityLane::Low;
    default:
      return PriorityLane::Normal;
  }
}

inline PriorityLane laneOf(const Frame& f) { return laneOf(f.GetPriority()); }

// The one of `high`, `normal` and `low` (queues, usually) that serves `lane`.
template <typename T>
T& forLane(PriorityLane lane, T& high, T& normal, T& low) {
  switch (lane) {
    case PriorityLane::High:
      return high;
    case PriorityLane::Low:
      return low;
    case PriorityLane::Normal:
      break;
  }
  return normal;
}

}  // namespace kandro::frame
