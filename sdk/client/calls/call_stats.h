// The figures of one call's media: the audio counters of the send queue and
// the receive path, and `CallStats`, the snapshot `Client.CallStats` answers
// for diagnostics (every field always written, JSON keys in field order).
// The forget sequence takes the same figures and writes them as the "call
// audio summary" and "call video summary" lines (call_streams.cpp).
//
// Thread safety: the counters are atomics; CallStats is a plain value.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "sdk/client/calls/quality/send_rate_regulator.h"
#include "sdk/client/calls/quality/video_admission.h"
#include "sdk/client/calls/quality/video_repair.h"

namespace kandro::client {

// The audio side of one call.
struct CallAudioCounters {
  std::atomic<uint32_t> sent{0};       // units taken by the send queue
  std::atomic<uint32_t> dropped{0};    // units the full queue dropped
  std::atomic<uint32_t> queuePeak{0};  // longest audio queue seen
  std::atomic<uint32_t> received{0};

  void noteQueued(size_t depth, bool droppedOne) {
    sent.fetch_add(1);
    if (droppedOne) dropped.fetch_add(1);
    uint32_t peak = queuePeak.load();
    const auto d = static_cast<uint32_t>(std::min<size_t>(depth, UINT32_MAX));
    while (d > peak && !queuePeak.compare_exchange_weak(peak, d)) {
    }
  }
};

// The picture size of a ladder step as "WIDTHxHEIGHT"; empty outside the
// ladder.
std::string sizeOf(int step);

struct CallStats {
  uint32_t AudioQueued = 0;
  uint32_t AudioDroppedInQueue = 0;
  uint32_t AudioQueuePeak = 0;
  uint32_t AudioReceived = 0;
  uint32_t VideoSent = 0;
  uint32_t VideoSendDropped = 0;
  uint32_t VideoShown = 0;
  uint32_t VideoLost = 0;
  uint32_t VideoLate = 0;
  uint32_t KeyframeAsksSent = 0;
  uint32_t KeyframeAsksReceived = 0;
  uint32_t ReportsReceived = 0;
  uint32_t VideoNacksSent = 0;
  uint32_t VideoRepaired = 0;
  int64_t VideoHeldMs = 0;
  uint32_t VideoResent = 0;
  int32_t AudioDelayOverMs = 0;
  int32_t AudioDelayPeakMs = 0;
  uint32_t VideoPacketsReceived = 0;
  uint32_t VideoPacketsLost = 0;
  RegulatorCuts Cuts;
  int64_t VideoPausedMs = 0;
  std::string VideoSize;
  std::string VideoSizeLowest;
  std::string VideoSizeCeiling;
  uint32_t VideoSizeFell = 0;
  uint32_t VideoSizeRose = 0;
  uint32_t VideoCeilingRaises = 0;
  uint32_t KeyframesSent = 0;
  uint32_t KeyframesAskedFor = 0;
  uint32_t MediaSendFailed = 0;
  uint32_t MediaSendTooLarge = 0;
  uint32_t VideoFramesTooLarge = 0;
  uint32_t VideoKeyframesTooLarge = 0;
  uint32_t KeyframeBytesMax = 0;
  uint32_t VideoUnrepaired = 0;
  double FirstUnrepairedS = 0;
  double TenthUnrepairedS = 0;
  uint32_t RepairBypassedCongested = 0;
  double FirstBypassS = 0;
  uint32_t ResendRefusedCongested = 0;
  uint32_t ResendNotKept = 0;
  uint32_t ResendOverBudget = 0;
  int64_t MediaMovedAfterMs = 0;
};

// What the end of a call took and zeroed, for its summary lines.
struct CallEndFigures {
  RegulatorTold told;
  RepairLosses losses;
  RepairCounts repair;
  uint32_t resendRefusedCongested = 0, resendNotKept = 0, resendOverBudget = 0, resent = 0;
  VideoReceives::Counts admitted;
  uint32_t sent = 0, dropped = 0, asksSent = 0, asksGot = 0, keyframes = 0, keyframesAsked = 0,
           sendFailed = 0, tooLarge = 0, framesTooLarge = 0, keyframesTooLarge = 0,
           keyframeBytesMax = 0;
  uint32_t audioQueued = 0, audioDropped = 0, audioPeak = 0, audioReceived = 0;
};

// The snapshot as a JSON object of its 44 keys ("regulator_cuts" an object
// of five).
nlohmann::ordered_json toJson(const CallStats& s);

}  // namespace kandro::client
