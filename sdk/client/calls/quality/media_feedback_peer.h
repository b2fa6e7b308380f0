// The sending side of media feedback: what a feedback payload from the peer
// asks of us (NACKed video to resend, or a report for the send-rate
// regulator), and the payload of the feedback we send.
//
// Feedback that cannot be read, that is about a stream we do not send, or of
// an unknown kind asks nothing; it is dropped without a log line.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/frame/media_feedback.h"
#include "sdk/client/calls/quality/send_rate_report.h"

namespace kandro::client {

// The regulator's view of one report.
PeerReport reportOf(const frame::MediaFeedback& fb);

// Resend the fragments these entries name on our stream `stream` (the wire
// stream id the peer receives).
struct PeerNack {
  uint32_t stream = 0;
  std::vector<frame::MediaNackFrame> frames;
};

// A report about our stream: count it, pass DelayOverMs and IntervalMs to the
// move-to-QUIC decision (as the peer's measure of our media) and hand
// `report` to the regulator.
struct PeerReportReceived {
  uint32_t stream = 0;
  int32_t delayOverMs = 0;
  uint32_t intervalMs = 0;
  PeerReport report;
};

using PeerFeedback = std::variant<std::monostate, PeerNack, PeerReportReceived>;

// What one feedback payload (frame type 79) asks. `sendsStream` tells
// whether a wire stream id is one of ours.
PeerFeedback readPeerFeedback(std::span<const uint8_t> payload,
                              const std::function<bool(uint32_t)>& sendsStream);

// The payload of our feedback about the received stream `stream`: the binary
// report for kind "report", JSON for every other kind.
Result<std::vector<uint8_t>> feedbackPayload(std::string_view roomId, uint32_t stream,
                                             const frame::MediaFeedback& fb);

}  // namespace kandro::client
